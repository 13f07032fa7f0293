// The two daily reports on a fake clock in a temporary program folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "console/URepData.h"
#include "console/URepUdal.h"
#include "tests/support/Deadline.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/SmallDisk.h"

namespace {

// The next close of the file at this path fails with EIO once it has closed,
// as a close on a network file system does when the server refuses what it
// was holding; armed by FailNextCloseOf.
std::string closeFailsFor;
std::atomic<bool> closeFails{false};

void FailNextCloseOf(const std::string& path)
{
    closeFailsFor = path;
    closeFails = true;
}

bool Names(const std::string& path, int fd)
{
    struct stat named, open;
    return ::stat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
}

} // namespace

// The system's call, failed as armed.
extern "C" int close(int fd)
{
    const bool fail = closeFails && Names(closeFailsFor, fd) && closeFails.exchange(false);
    const int closed = static_cast<int>(::syscall(SYS_close, fd));
    if (!fail || closed != 0)
        return closed;
    errno = EIO;
    return -1;
}

namespace {

using platform::DateTime;

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A stamped banner as it stands in a report.
std::string Banner(const DateTime& at, const char* text)
{
    return kelvora::DailyReport::Stamp(at, ':') + "  " + text + "\r\n";
}

const DateTime Dec14{2026, 12, 14, 9, 5, 3, 0};
const DateTime Dec14Late{2026, 12, 14, 23, 59, 58, 0};
const DateTime Dec15{2026, 12, 15, 0, 0, 1, 0};
const DateTime Dec13{2026, 12, 13, 10, 0, 0, 0};

class Reports : public ::testing::Test {
protected:
    std::string Program() const { return dir.path().toStdString(); }
    std::string UdalFile(const char* date) const
    {
        return Program() + "/ReportUdal/VZ2_Udal_" + date + ".txt";
    }
    std::string DataFile(const char* date) const
    {
        return Program() + "/ReportData/VZ2_Data_" + date + ".txt";
    }

    QTemporaryDir dir;
    testsupport::FakeClock clock{Dec14};
};

// The two reports through one face, for what holds for both: the shared
// code writes them, each with the lines its callers give it (plain event
// lines, stamped data lines).
class EitherReport {
public:
    EitherReport(bool events, const std::string& program, platform::Clock& clock)
    {
        if (events)
            udal_.emplace(program, clock, ':');
        else
            data_.emplace(program, clock, ':');
        folder_ = program + (events ? "/ReportUdal/VZ2_Udal_" : "/ReportData/VZ2_Data_");
    }
    void Start() { udal_ ? udal_->RepUdalUnitInitialization() : data_->RepDataUnitInitialization(); }
    void End() { udal_ ? udal_->RepUdalUnitFinalization() : data_->RepDataUnitFinalization(); }
    void Line(const std::string& text) { udal_ ? udal_->RepUdalWriteLn(text) : data_->RepDataLog(text); }
    std::vector<std::string> Notices() { return udal_ ? udal_->RepUdalTakeNotices() : data_->RepDataTakeNotices(); }
    bool Opened() const { return udal_ ? udal_->RepUdalOpened() : data_->RepDataOpened(); }
    kelvora::CalendarDay Date() const { return udal_ ? udal_->RepUdalDate() : data_->RepDataDate(); }
    std::string File(const char* date) const { return folder_ + date + ".txt"; }
    // The line as it stands in the file at the clock's time.
    std::string Written(const std::string& text, const DateTime& at) const
    {
        return (udal_ ? text : kelvora::DailyReport::Stamp(at, ':') + "  " + text) + "\r\n";
    }
    const char* Name() const { return udal_ ? "event report" : "data report"; }

private:
    std::optional<kelvora::URepUdal> udal_;
    std::optional<kelvora::URepData> data_;
    std::string folder_;
};

TEST_F(Reports, StartCreatesTheFolderAndWritesTheStampedBanner)
{
    kelvora::URepUdal udal(Program(), clock, ':');
    udal.RepUdalUnitInitialization();
    EXPECT_TRUE(udal.RepUdalOpened());
    EXPECT_EQ(udal.RepUdalDir(), Program() + "/ReportUdal/");
    EXPECT_EQ(udal.RepUdalName(), UdalFile("20261214"));
    EXPECT_EQ(udal.RepUdalDate(), (kelvora::CalendarDay{2026, 12, 14}));
    udal.RepUdalWriteLn("event line");
    EXPECT_EQ(Contents(UdalFile("20261214")), "");  // still in the buffer
    udal.RepUdalUnitFinalization();
    EXPECT_FALSE(udal.RepUdalOpened());
    EXPECT_EQ(Contents(UdalFile("20261214")),
              "14.12.26 09:05:03  ******* Rep Start *******\r\n"
              "event line\r\n"
              "14.12.26 09:05:03  ******* Rep End *******\r\n");
}

TEST_F(Reports, DataReportStampsItsLines)
{
    kelvora::URepData data(Program(), clock, '.');
    data.RepDataUnitInitialization();
    clock.SetNow({2026, 12, 14, 17, 45, 9, 0});
    data.RepDataLog("12000;3;4");
    data.RepDataUnitFinalization();
    EXPECT_EQ(Contents(DataFile("20261214")),
              "14.12.26 09.05.03  ******* Rep Start *******\r\n"
              "14.12.26 17.45.09  12000;3;4\r\n"
              "14.12.26 17.45.09  ******* Rep End *******\r\n");
}

TEST_F(Reports, OpeningAnOpenReportKeepsItOpen)
{
    kelvora::URepUdal udal(Program(), clock, ':');
    udal.RepUdalUnitInitialization();
    udal.RepUdalOpen();
    EXPECT_TRUE(udal.RepUdalOpened());
    udal.RepUdalWriteLn("still written");
    udal.RepUdalUnitFinalization();
    EXPECT_EQ(Contents(UdalFile("20261214")),
              "14.12.26 09:05:03  ******* Rep Start *******\r\n"
              "still written\r\n"
              "14.12.26 09:05:03  ******* Rep End *******\r\n");
}

TEST_F(Reports, StartOnADayWithAFileAppendsToIt)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("ReportUdal"));
    std::ofstream(UdalFile("20261214"), std::ios::binary) << "earlier\r\n";
    kelvora::URepUdal udal(Program(), clock, ':');
    udal.RepUdalUnitInitialization();
    udal.RepUdalUnitFinalization();
    EXPECT_EQ(Contents(UdalFile("20261214")),
              "earlier\r\n"
              "14.12.26 09:05:03  ******* Rep Start *******\r\n"
              "14.12.26 09:05:03  ******* Rep End *******\r\n");
}

TEST_F(Reports, FirstWriteAfterMidnightMovesToTheNewDay)
{
    clock.SetNow(Dec14Late);
    kelvora::URepUdal udal(Program(), clock, ':');
    udal.RepUdalUnitInitialization();
    clock.SetNow(Dec15);
    udal.RepUdalWriteLn("first of the 15th");
    // The old file is closed, so it is complete on disk.
    EXPECT_EQ(Contents(UdalFile("20261214")),
              "14.12.26 23:59:58  ******* Rep Start *******\r\n"
              "******** konec dne *********\r\n");
    EXPECT_EQ(udal.RepUdalName(), UdalFile("20261215"));
    udal.RepUdalUnitFinalization();
    EXPECT_EQ(Contents(UdalFile("20261215")),
              "******** zacatek dne *********\r\n"
              "first of the 15th\r\n"
              "15.12.26 00:00:01  ******* Rep End *******\r\n");
}

TEST_F(Reports, ClockSetBackAppendsToTheEarlierDay)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("ReportUdal"));
    std::ofstream(UdalFile("20261213"), std::ios::binary) << "from the 13th\r\n";
    kelvora::URepUdal udal(Program(), clock, ':');
    udal.RepUdalUnitInitialization();
    clock.SetNow(Dec13);
    udal.RepUdalWriteLn("back again");
    EXPECT_EQ(udal.RepUdalDate(), (kelvora::CalendarDay{2026, 12, 13}));
    udal.RepUdalUnitFinalization();
    EXPECT_EQ(Contents(UdalFile("20261214")),
              "14.12.26 09:05:03  ******* Rep Start *******\r\n"
              "******** konec dne *********\r\n");
    EXPECT_EQ(Contents(UdalFile("20261213")),
              "from the 13th\r\n"
              "******** zacatek dne *********\r\n"
              "back again\r\n"
              "13.12.26 10:00:00  ******* Rep End *******\r\n");
}

TEST_F(Reports, EndAfterMidnightWithoutWritesStartsTheNewDayForTheBanner)
{
    kelvora::URepData data(Program(), clock, ':');
    data.RepDataUnitInitialization();
    clock.SetNow(Dec15);
    data.RepDataUnitFinalization();
    EXPECT_EQ(Contents(DataFile("20261214")),
              "14.12.26 09:05:03  ******* Rep Start *******\r\n"
              "******** konec dne *********\r\n");
    EXPECT_EQ(Contents(DataFile("20261215")),
              "******** zacatek dne *********\r\n"
              "15.12.26 00:00:01  ******* Rep End *******\r\n");
}

// A regular file where the report folder belongs blocks the folder (root
// included), so the open fails whoever runs the test.  Every line tries the
// open again: the first line after the trouble has gone is kept behind the
// start banner that was owed since the start, stamped when it lands, and the
// failure is told once.
TEST_F(Reports, ReportThatCouldNotBeOpenedIsTriedAgainAtEveryLine)
{
    const DateTime freed{2026, 12, 14, 9, 5, 6, 0};
    for (const bool events : {true, false}) {
        QTemporaryDir program;
        clock.SetNow(Dec14);
        EitherReport report(events, program.path().toStdString(), clock);
        SCOPED_TRACE(report.Name());
        const std::string folder = program.path().toStdString() + (events ? "/ReportUdal" : "/ReportData");
        std::ofstream(folder) << "in the way";
        report.Start();
        EXPECT_FALSE(report.Opened());
        EXPECT_EQ(report.Date(), (kelvora::CalendarDay{2026, 12, 14}));
        EXPECT_EQ(report.Notices(),
                  std::vector<std::string>{"Unable to open " + report.File("20261214") + ": " + std::strerror(ENOTDIR)});
        report.Line("lost");  // tried, failed again: no exception, not told again
        EXPECT_FALSE(report.Opened());
        EXPECT_EQ(report.Notices(), std::vector<std::string>{});
        ASSERT_TRUE(QFile::remove(QString::fromStdString(folder)));
        clock.SetNow(freed);
        report.Line("kept");
        EXPECT_TRUE(report.Opened());
        clock.SetNow(Dec15);
        report.Line("next day");
        report.End();
        EXPECT_EQ(Contents(report.File("20261214")), kelvora::DailyReport::Stamp(freed, ':') +
                                                         "  ******* Rep Start *******\r\n" +
                                                         report.Written("kept", freed) + "******** konec dne *********\r\n");
        EXPECT_EQ(Contents(report.File("20261215")),
                  "******** zacatek dne *********\r\n" + report.Written("next day", Dec15) +
                      kelvora::DailyReport::Stamp(Dec15, ':') + "  ******* Rep End *******\r\n");
        EXPECT_EQ(report.Notices(), std::vector<std::string>{});
    }
}

TEST_F(Reports, ReportThatNeverOpenedEndsWithoutBanner)
{
    std::ofstream(Program() + "/ReportData") << "in the way";
    kelvora::URepData data(Program(), clock, ':');
    data.RepDataUnitInitialization();
    data.RepDataLog("lost");
    EXPECT_NO_THROW(data.RepDataUnitFinalization());
    EXPECT_EQ(Contents(Program() + "/ReportData"), "in the way");
}

// A second console from the same folder cannot open the day's files while
// the first holds them, and does not wait for them: it tries again at each of
// its lines without disturbing the first, tells that once, and takes the
// files over once the first has closed them, its lines behind its own start
// banner, stamped when it lands.
TEST_F(Reports, SecondConsoleInTheSameFolderTakesTheFilesOverOnceTheFirstHasClosedThem)
{
    EitherReport firstData(false, Program(), clock), firstUdal(true, Program(), clock);
    EitherReport secondData(false, Program(), clock), secondUdal(true, Program(), clock);
    firstData.Start();
    firstUdal.Start();
    const bool inTime = testsupport::FinishesWithin(
        std::chrono::seconds(5),
        [&] {
            secondData.Start();
            secondUdal.Start();
        },
        [&] {
            firstData.End();
            firstUdal.End();
        });
    ASSERT_TRUE(inTime) << "the second console waited for the first's files";
    const DateTime later{2026, 12, 14, 9, 7, 30, 0};
    const std::string first(200, 'f'), second(200, 's');  // longer than the buffer: written at once
    for (EitherReport* report : {&firstData, &firstUdal})
        report->Line(first);
    for (EitherReport* report : {&secondData, &secondUdal}) {
        SCOPED_TRACE(report->Name());
        EXPECT_EQ(report->Notices(), std::vector<std::string>{"Unable to open " + report->File("20261214") +
                                                              ": Held by another writer"});
        report->Line("locked out");
        report->Line("locked out again");
        EXPECT_EQ(report->Notices(), std::vector<std::string>{});  // the same trouble
    }
    for (EitherReport* report : {&firstData, &firstUdal}) {
        report->Line(first);
        EXPECT_EQ(report->Notices(), std::vector<std::string>{});
        report->End();
    }
    clock.SetNow(later);
    for (EitherReport* report : {&secondData, &secondUdal}) {
        report->Line(second);
        report->End();
        SCOPED_TRACE(report->Name());
        EXPECT_EQ(Contents(report->File("20261214")),
                  Banner(Dec14, "******* Rep Start *******") + report->Written(first, Dec14) +
                      report->Written(first, Dec14) + Banner(Dec14, "******* Rep End *******") +
                      Banner(later, "******* Rep Start *******") + report->Written(second, later) +
                      Banner(later, "******* Rep End *******"));
        EXPECT_EQ(report->Notices(), std::vector<std::string>{});
    }
}

TEST_F(Reports, FailedCloseAtTheEndRaisesNothing)
{
    const testsupport::FileSizeLimit full(0);
    kelvora::URepData data(Program(), clock, ':');
    data.RepDataUnitInitialization();
    EXPECT_NO_THROW(data.RepDataUnitFinalization());
    EXPECT_FALSE(data.RepDataOpened());
}

// A line whose keeping something relies on: on a disk that fills, the report
// says it was not kept, cuts off what the full disk let half in, tells the
// failure once, and takes the next such line itself once there is room.
TEST_F(Reports, DurableLineOnAFullDiskIsNotKeptAndTheNextOneOpensTheReportAgain)
{
    testsupport::SmallDisk disk(Program() + "/ReportUdal", 64 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Failure();
    kelvora::URepUdal udal(Program(), clock, ':');
    udal.RepUdalUnitInitialization();
    ASSERT_TRUE(udal.RepUdalWriteLnDurably("first"));
    const std::string kept = "14.12.26 09:05:03  ******* Rep Start *******\r\nfirst\r\n";
    ASSERT_EQ(Contents(UdalFile("20261214")), kept);
    EXPECT_EQ(udal.RepUdalTakeNotices(), std::vector<std::string>{});

    ASSERT_TRUE(disk.Fill());
    // Longer than what is left of the file's last page: part of it would fit.
    EXPECT_FALSE(udal.RepUdalWriteLnDurably(std::string(5000, 'x')));
    EXPECT_FALSE(udal.RepUdalOpened());
    EXPECT_EQ(Contents(UdalFile("20261214")), kept);
    const std::string full = "Unable to write to " + UdalFile("20261214") + ": " + std::strerror(ENOSPC);
    EXPECT_EQ(udal.RepUdalTakeNotices(), std::vector<std::string>{full});
    EXPECT_FALSE(udal.RepUdalWriteLnDurably(std::string(5000, 'y')));  // opened, and failed again
    EXPECT_EQ(udal.RepUdalTakeNotices(), std::vector<std::string>{});                          // the same trouble, told already
    disk.MakeRoom();
    EXPECT_TRUE(udal.RepUdalWriteLnDurably("room again"));
    EXPECT_TRUE(udal.RepUdalOpened());
    EXPECT_EQ(Contents(UdalFile("20261214")), kept + "room again\r\n");
    EXPECT_EQ(udal.RepUdalTakeNotices(), std::vector<std::string>{});
    // A failure after a line that was kept is a new one.
    ASSERT_TRUE(disk.Fill());
    EXPECT_FALSE(udal.RepUdalWriteLnDurably(std::string(5000, 'z')));
    EXPECT_EQ(udal.RepUdalTakeNotices(), std::vector<std::string>{full});
    udal.RepUdalUnitFinalization();
}

TEST_F(Reports, DurableLineOpensAReportThatCouldNotBeOpened)
{
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(UdalFile("20261214"))));
    kelvora::URepUdal udal(Program(), clock, ':');
    udal.RepUdalUnitInitialization();
    EXPECT_FALSE(udal.RepUdalOpened());
    const std::string prefix = "Unable to open " + UdalFile("20261214") + ": ";
    // The reason alone, not the file layer's whole message a second time.
    EXPECT_EQ(udal.RepUdalTakeNotices(), std::vector<std::string>{prefix + "Not a regular file"});
    EXPECT_FALSE(udal.RepUdalWriteLnDurably("not kept"));
    EXPECT_EQ(udal.RepUdalTakeNotices(), std::vector<std::string>{});

    ASSERT_TRUE(QDir().rmdir(QString::fromStdString(UdalFile("20261214"))));
    EXPECT_TRUE(udal.RepUdalWriteLnDurably("kept"));
    // The start banner owed since the start went with the line.
    EXPECT_EQ(Contents(UdalFile("20261214")), "14.12.26 09:05:03  ******* Rep Start *******\r\nkept\r\n");
    udal.RepUdalUnitFinalization();
    EXPECT_EQ(Contents(UdalFile("20261214")), "14.12.26 09:05:03  ******* Rep Start *******\r\n"
                                              "kept\r\n14.12.26 09:05:03  ******* Rep End *******\r\n");
}

// Names are kept whole: a report under a deep program folder lands at its
// full name, and a name the system refuses is a failed open, not a cut name.
TEST_F(Reports, LongPathsAreUsedWhole)
{
    std::string deep = Program();
    while (deep.size() < 300) {
        deep += "/" + std::string(60, 'd');
        ASSERT_EQ(::mkdir(deep.c_str(), 0777), 0);
    }
    kelvora::URepUdal udal(deep + "/", clock, ':');
    udal.RepUdalUnitInitialization();
    EXPECT_TRUE(udal.RepUdalOpened());
    EXPECT_GT(udal.RepUdalName().size(), 255u);
    EXPECT_EQ(udal.RepUdalName(), deep + "/ReportUdal/VZ2_Udal_20261214.txt");
    udal.RepUdalUnitFinalization();
    EXPECT_EQ(Contents(udal.RepUdalName()), "14.12.26 09:05:03  ******* Rep Start *******\r\n"
                                            "14.12.26 09:05:03  ******* Rep End *******\r\n");

    const std::string tooLong = Program() + "/" + std::string(300, 'n');
    kelvora::URepData data(tooLong, clock, ':');
    data.RepDataUnitInitialization();
    EXPECT_FALSE(data.RepDataOpened());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
}

// A console killed at any moment leaves both reports with whole lines only:
// lines of an event's and of a data line's length, the child ending without
// closing anything.
TEST_F(Reports, AProcessEndingWithoutCloseLeavesBothReportsWithWholeLines)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        EitherReport udal(true, Program(), clock), data(false, Program(), clock);
        data.Start();
        udal.Start();
        for (int i = 0; i < 5; ++i) {
            data.Line(std::string(250, static_cast<char>('a' + i)));
            udal.Line(std::string(96, static_cast<char>('a' + i)));
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    for (const bool events : {true, false}) {
        const EitherReport report(events, Program(), clock);
        SCOPED_TRACE(report.Name());
        std::string all = kelvora::DailyReport::Stamp(Dec14, ':') + "  ******* Rep Start *******\r\n";
        for (int i = 0; i < 5; ++i)
            all += report.Written(std::string(events ? 96 : 250, static_cast<char>('a' + i)), Dec14);
        const std::string kept = Contents(report.File("20261214"));
        EXPECT_EQ(all.compare(0, kept.size(), kept), 0) << kept;
        EXPECT_TRUE(kept.empty() || kept.back() == '\n') << "ends in a piece: " << kept;
        EXPECT_LE(all.size() - kept.size(), platform::ReportFile::BufferSize);
    }
}

// The old day's file meets a full medium as the date changes: the end of
// its day is lost, but it keeps only whole lines, the failed close is told
// once, and the new day's file is begun as usual.
TEST_F(Reports, DateChangeOnAFullMediumKeepsTheOldDayWholeAndSaysSoOnce)
{
    for (const bool events : {true, false}) {
        QTemporaryDir program;
        clock.SetNow(Dec14Late);
        EitherReport report(events, program.path().toStdString(), clock);
        SCOPED_TRACE(report.Name());
        const std::string old = kelvora::DailyReport::Stamp(Dec14Late, ':') + "  ******* Rep Start *******\r\n" +
                                report.Written(std::string(60, 'x'), Dec14Late);
        {
            // Room for what was written, not for the whole end-of-day line.
            const testsupport::FileSizeLimit full(old.size() + 12);
            report.Start();
            report.Line(std::string(60, 'x'));
            clock.SetNow(Dec15);
            report.Line("first");
            report.End();
        }
        EXPECT_EQ(Contents(report.File("20261214")), old);
        EXPECT_EQ(report.Notices(),
                  (std::vector<std::string>{"Unable to write to " + report.File("20261214") + ": " + std::strerror(EFBIG)}));
        EXPECT_EQ(Contents(report.File("20261215")),
                  "******** zacatek dne *********\r\n" + report.Written("first", Dec15) +
                      kelvora::DailyReport::Stamp(Dec15, ':') + "  ******* Rep End *******\r\n");
    }
}

// A full medium that lasts across the change of date, under lines short
// enough to wait in the buffer: the old day's failed close is told, and the
// new day's file, whose lines have not reached it either, is the same
// trouble, not told again when it fails at the end.
TEST_F(Reports, FailureLastingAcrossADateChangeIsToldOnce)
{
    for (const bool events : {true, false}) {
        QTemporaryDir program;
        clock.SetNow(Dec14Late);
        EitherReport report(events, program.path().toStdString(), clock);
        SCOPED_TRACE(report.Name());
        const testsupport::FileSizeLimit full(0);
        report.Start();
        report.Line("short");
        clock.SetNow(Dec15);
        report.Line("next day");
        EXPECT_EQ(report.Notices(),
                  (std::vector<std::string>{"Unable to write to " + report.File("20261214") + ": " + std::strerror(EFBIG)}));
        report.End();
        EXPECT_EQ(report.Notices(), std::vector<std::string>{});
        EXPECT_EQ(Contents(report.File("20261214")), "");
        EXPECT_EQ(Contents(report.File("20261215")), "");
    }
}

// A report written only by plain lines (the data report) tells a failure
// again once its lines have reached the file in between: a new trouble, not
// the one told before.
TEST_F(Reports, FailureAfterLinesReachedTheFileAgainIsToldAgain)
{
    kelvora::URepData data(Program(), clock, ':');
    const std::string line(200, 'd');  // longer than the buffer: written at once
    const auto full = [&](const char* date) {
        return std::vector<std::string>{"Unable to write to " + DataFile(date) + ": " + std::strerror(EFBIG)};
    };
    {
        const testsupport::FileSizeLimit none(0);
        data.RepDataUnitInitialization();
        data.RepDataLog(line);
    }
    EXPECT_EQ(data.RepDataTakeNotices(), full("20261214"));
    clock.SetNow(Dec15);
    data.RepDataLog(line);
    EXPECT_EQ(data.RepDataTakeNotices(), std::vector<std::string>{});
    {
        const testsupport::FileSizeLimit none(0);
        data.RepDataLog(line);
    }
    EXPECT_EQ(data.RepDataTakeNotices(), full("20261215"));
}

// A moment's trouble under an open report costs the lines written during
// it, not the rest of the day: the first line after it has passed, or the
// end banner, opens the day's file again, without a start banner, and the
// failure is told once with its reason.
TEST_F(Reports, ReportWhoseTroubleHasPassedIsWrittenAgainAtItsNextLine)
{
    struct Trouble {
        const char* name;
        bool onSmallDisk;
        std::function<bool(const std::string& folder, testsupport::SmallDisk*)> begin, end;
        int reason;
    };
    const Trouble troubles[] = {
        {"disk full", true, [](const std::string&, testsupport::SmallDisk* disk) { return disk->Fill(); },
         [](const std::string&, testsupport::SmallDisk* disk) {
             disk->MakeRoom();
             return true;
         },
         ENOSPC},
        {"folder replaced by a plain file", false,
         [](const std::string& folder, testsupport::SmallDisk*) {
             return ::rename(folder.c_str(), (folder + ".away").c_str()) == 0 &&
                    std::ofstream(folder) << "in the way";
         },
         [](const std::string& folder, testsupport::SmallDisk*) {
             return ::unlink(folder.c_str()) == 0 && ::rename((folder + ".away").c_str(), folder.c_str()) == 0;
         },
         ENOTDIR},
    };
    // Longer than what is left of a full disk's last page.
    const std::string one(5000, '1'), two(5000, '2'), three(5000, '3'), four(5000, '4');
    std::string skipped;
    for (const auto& [events, lineAfter] : {std::pair{true, true}, {true, false}, {false, true}, {false, false}}) {
        for (const Trouble& trouble : troubles) {
            QTemporaryDir program;
            EitherReport report(events, program.path().toStdString(), clock);
            SCOPED_TRACE(std::string(report.Name()) + ", " + trouble.name +
                         (lineAfter ? ", a line after it" : ", the end after it"));
            const std::string file = report.File("20261214");
            const std::string folder = file.substr(0, file.rfind('/'));
            std::optional<testsupport::SmallDisk> disk;
            if (trouble.onSmallDisk) {
                disk.emplace(folder, 64 * 1024);
                if (!disk->Mounted()) {
                    skipped = disk->Failure();
                    continue;
                }
            }
            const std::string start = kelvora::DailyReport::Stamp(Dec14, ':') + "  ******* Rep Start *******\r\n";
            report.Start();
            report.Line(one);
            ASSERT_TRUE(trouble.begin(folder, disk ? &*disk : nullptr));
            report.Line(two);
            EXPECT_EQ(report.Notices(), std::vector<std::string>{"Unable to write to " + file + ": " +
                                                                 std::strerror(trouble.reason)});
            report.Line(three);
            EXPECT_EQ(report.Notices(), std::vector<std::string>{});  // the same trouble
            ASSERT_TRUE(trouble.end(folder, disk ? &*disk : nullptr));
            if (lineAfter)
                report.Line(four);
            report.End();
            const std::string after = lineAfter ? report.Written(four, Dec14) : "";
            EXPECT_EQ(Contents(file), start + report.Written(one, Dec14) + after +
                                          kelvora::DailyReport::Stamp(Dec14, ':') + "  ******* Rep End *******\r\n");
            EXPECT_EQ(report.Notices(), std::vector<std::string>{});
        }
    }
    if (!skipped.empty())
        GTEST_SKIP() << "the full disk was not tried: " << skipped;
}

// A banner that falls due while its report cannot be written is owed to it
// and goes before the next line that reaches the file: the session's start
// banner, stamped when it lands, and the new day's "zacatek dne" at the top
// of the new day's file.  The old day's "konec dne" is tried in its file
// like any line, where the session has lines in it.  Whatever happened, each
// report holds as many start banners as end banners once the consoles have
// ended.
TEST_F(Reports, BannerThatFellDueInATroubleGoesBeforeTheNextLineThatLands)
{
    using Console = std::function<std::unique_ptr<EitherReport>()>;
    using Files = std::map<std::string, std::string>;  // day's file by date
    const char* start = "******* Rep Start *******";
    const char* end = "******* Rep End *******";
    // Longer than what is left of a full disk's last page; the banners fit.
    const std::string one(5000, '1'), two(5000, '2'), three(5000, '3'), four(5000, '4');
    const DateTime later{2026, 12, 14, 9, 5, 8, 0};
    const DateTime afterMidnight{2026, 12, 15, 0, 0, 21, 0};
    struct Case {
        const char* name;
        bool onSmallDisk;
        DateTime startAt;
        // Runs the consoles on one report; gives its files as they must read.
        std::function<Files(const Console&, testsupport::SmallDisk*)> run;
    };
    const Case cases[] = {
        {"restart during a full disk", true, Dec14,
         [&](const Console& console, testsupport::SmallDisk* disk) {
             const auto first = console();
             first->Start();
             first->Line(one);
             EXPECT_TRUE(disk->Fill());
             first->Line(two);  // refused: the report closes
             first->End();      // in the file's last page
             const auto second = console();
             second->Start();
             second->Line(three);  // refused, and the start banner with it
             disk->MakeRoom();
             clock.SetNow(later);
             second->Line(four);
             second->End();
             return Files{{"20261214", Banner(Dec14, start) + first->Written(one, Dec14) + Banner(Dec14, end) +
                                           Banner(later, start) + second->Written(four, later) +
                                           Banner(later, end)}};
         }},
        {"change of date during a full disk", true, Dec14Late,
         [&](const Console& console, testsupport::SmallDisk* disk) {
             const auto report = console();
             report->Start();
             report->Line(one);
             EXPECT_TRUE(disk->Fill());
             report->Line(two);
             clock.SetNow(Dec15);
             report->Line(three);  // "konec dne" in the old file's last page; the new day's refused
             disk->MakeRoom();
             clock.SetNow(afterMidnight);
             report->Line(four);
             report->End();
             return Files{{"20261214", Banner(Dec14Late, start) + report->Written(one, Dec14Late) +
                                           "******** konec dne *********\r\n"},
                          {"20261215", "******** zacatek dne *********\r\n" +
                                           report->Written(four, afterMidnight) + Banner(afterMidnight, end)}};
         }},
        // The old day's file is free once the first has moved on, but holds
        // nothing of the second: the second's lines begin in the new day's
        // file, behind its start banner alone.
        {"second console locked out across midnight", false, Dec14Late,
         [&](const Console& console, testsupport::SmallDisk*) {
             const auto first = console();
             const auto second = console();
             first->Start();
             if (!testsupport::FinishesWithin(std::chrono::seconds(5), [&] { second->Start(); },
                                              [&] { first->End(); })) {
                 ADD_FAILURE() << "the second console waited for the first's files";
                 return Files{};
             }
             first->Line("first, old day");
             clock.SetNow(Dec15);
             first->Line("first, new day");
             second->Line("locked out");
             first->End();
             clock.SetNow(afterMidnight);
             second->Line("second");
             second->End();
             return Files{{"20261214", Banner(Dec14Late, start) + first->Written("first, old day", Dec14Late) +
                                           "******** konec dne *********\r\n"},
                          {"20261215", "******** zacatek dne *********\r\n" +
                                           first->Written("first, new day", Dec15) + Banner(Dec15, end) +
                                           Banner(afterMidnight, start) + second->Written("second", afterMidnight) +
                                           Banner(afterMidnight, end)}};
         }},
        // A write can reach the file in two steps, and a close flushes before
        // it can fail: a banner that went to the file with the first step is
        // in it, and is not written again after the failure.
        {"the buffer lands, the line that fills it again is refused", false, Dec14,
         [&](const Console& console, testsupport::SmallDisk*) {
             const auto report = console();
             report->Start();
             // Does not fit beside the banner, and fills the buffer alone.
             const std::string fill(platform::ReportFile::BufferSize - report->Written("", Dec14).size(), 'f');
             {
                 const testsupport::FileSizeLimit roomForTheBanner(Banner(Dec14, start).size() + 10);
                 report->Line(fill);
             }
             clock.SetNow(later);
             report->Line("after");
             report->End();
             return Files{{"20261214", Banner(Dec14, start) + report->Written("after", later) + Banner(later, end)}};
         }},
        {"the old day's close fails once it has flushed", false, Dec14Late,
         [&](const Console& console, testsupport::SmallDisk*) {
             const auto report = console();
             report->Start();
             clock.SetNow(Dec15);
             FailNextCloseOf(report->File("20261214"));
             report->Line("first of the 15th");
             EXPECT_FALSE(closeFails) << "the close did not fail";
             report->End();
             return Files{{"20261214", Banner(Dec14Late, start) + "******** konec dne *********\r\n"},
                          {"20261215", "******** zacatek dne *********\r\n" +
                                           report->Written("first of the 15th", Dec15) + Banner(Dec15, end)}};
         }},
    };
    std::string skipped;
    for (const bool events : {true, false}) {
        for (const Case& c : cases) {
            QTemporaryDir program;
            clock.SetNow(c.startAt);
            const Console console = [&] {
                return std::make_unique<EitherReport>(events, program.path().toStdString(), clock);
            };
            const std::string folder = program.path().toStdString() + (events ? "/ReportUdal" : "/ReportData");
            SCOPED_TRACE(std::string(events ? "event report, " : "data report, ") + c.name);
            std::optional<testsupport::SmallDisk> disk;
            if (c.onSmallDisk) {
                disk.emplace(folder, 64 * 1024);
                if (!disk->Mounted()) {
                    skipped = disk->Failure();
                    continue;
                }
            }
            const Files files = c.run(console, disk ? &*disk : nullptr);
            std::size_t starts = 0, ends = 0;
            for (const auto& [date, text] : files) {
                const std::string kept = Contents(folder + (events ? "/VZ2_Udal_" : "/VZ2_Data_") + date + ".txt");
                EXPECT_EQ(kept, text) << date;
                for (std::size_t at = 0; (at = kept.find(start, at)) != std::string::npos; ++at)
                    ++starts;
                for (std::size_t at = 0; (at = kept.find(end, at)) != std::string::npos; ++at)
                    ++ends;
            }
            EXPECT_EQ(starts, ends) << "start and end banners";
        }
    }
    if (!skipped.empty())
        GTEST_SKIP() << "the full disk was not tried: " << skipped;
}

// Nothing locks a report's name: one removed, with its folder or alone, or
// moved away while the console has it open is made again at its name before
// the next line reaches the file, and the user is told once.
TEST_F(Reports, ReportRemovedOrMovedWhileInUseIsMadeAgainAndSaidOnce)
{
    struct Change {
        const char* name;
        std::function<bool(const std::string& file)> make;
    };
    const Change changes[] = {
        {"removed", [](const std::string& f) { return ::unlink(f.c_str()) == 0; }},
        {"folder removed",
         [](const std::string& f) { return ::unlink(f.c_str()) == 0 && ::rmdir(f.substr(0, f.rfind('/')).c_str()) == 0; }},
        {"moved", [](const std::string& f) { return ::rename(f.c_str(), (f + ".moved").c_str()) == 0; }},
    };
    const std::string one(200, '1'), two(200, '2'), three(200, '3');
    for (const bool events : {true, false}) {
        for (const Change& change : changes) {
            QTemporaryDir program;
            EitherReport report(events, program.path().toStdString(), clock);
            SCOPED_TRACE(std::string(report.Name()) + ", " + change.name);
            const std::string file = report.File("20261214");
            const std::string start = kelvora::DailyReport::Stamp(Dec14, ':') + "  ******* Rep Start *******\r\n";
            report.Start();
            report.Line(one);  // longer than the buffer: in the file at once
            ASSERT_EQ(Contents(file), start + report.Written(one, Dec14));
            ASSERT_TRUE(change.make(file));
            report.Line(two);
            EXPECT_EQ(report.Notices(), (std::vector<std::string>{
                                            "Report " + file + " was removed or moved while in use: opened again"}));
            report.Line(three);
            report.End();
            EXPECT_EQ(report.Notices(), std::vector<std::string>{});
            EXPECT_EQ(Contents(file), report.Written(two, Dec14) + report.Written(three, Dec14) +
                                          kelvora::DailyReport::Stamp(Dec14, ':') + "  ******* Rep End *******\r\n");
        }
    }
}

// Removed while its lines still wait in the buffer, the old day's report is
// made again by the close at the change of date: those lines and the end of
// the day are kept at its name, and the user is told of that name.
TEST_F(Reports, ReportRemovedBeforeTheDateChangesIsMadeAgainByItsClose)
{
    for (const bool events : {true, false}) {
        QTemporaryDir program;
        clock.SetNow(Dec14Late);
        EitherReport report(events, program.path().toStdString(), clock);
        SCOPED_TRACE(report.Name());
        const std::string old = report.File("20261214");
        report.Start();
        report.Line("waiting");  // with the banner, still in the buffer
        ASSERT_EQ(::unlink(old.c_str()), 0);
        clock.SetNow(Dec15);
        report.Line("next day");
        EXPECT_EQ(report.Notices(),
                  (std::vector<std::string>{"Report " + old + " was removed or moved while in use: opened again"}));
        EXPECT_EQ(Contents(old), kelvora::DailyReport::Stamp(Dec14Late, ':') + "  ******* Rep Start *******\r\n" +
                                     report.Written("waiting", Dec14Late) + "******** konec dne *********\r\n");
        report.End();
    }
}

struct StampCase {
    DateTime at;
    char separator;
    const char* stamp;
};

class Stamp : public ::testing::TestWithParam<StampCase> {};

TEST_P(Stamp, IsDayMonthYearAndTimeWithTheRegionalSeparator)
{
    EXPECT_EQ(kelvora::DailyReport::Stamp(GetParam().at, GetParam().separator), GetParam().stamp);
}

INSTANTIATE_TEST_SUITE_P(
    Times, Stamp,
    ::testing::Values(StampCase{{2026, 12, 14, 9, 5, 3, 0}, ':', "14.12.26 09:05:03"},
                      StampCase{{2026, 12, 14, 9, 5, 3, 0}, '.', "14.12.26 09.05.03"},
                      StampCase{{2000, 1, 2, 23, 59, 59, 999}, ':', "02.01.00 23:59:59"},
                      StampCase{{2109, 7, 31, 0, 0, 0, 0}, ':', "31.07.09 00:00:00"}));

} // namespace
