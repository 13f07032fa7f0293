// The two daily reports on a fake clock in a temporary program folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "console/URepData.h"
#include "console/URepUdal.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/SmallDisk.h"

namespace {

using platform::DateTime;

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path)
{
    return QFile::exists(QString::fromStdString(path));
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
// included), so the open fails whoever runs the test.
TEST_F(Reports, FailedOpenSkipsWritesAndIsRetriedAtTheNextDate)
{
    std::ofstream(Program() + "/ReportUdal") << "in the way";
    kelvora::URepUdal udal(Program(), clock, ':');
    udal.RepUdalUnitInitialization();
    EXPECT_FALSE(udal.RepUdalOpened());
    EXPECT_EQ(udal.RepUdalDate(), (kelvora::CalendarDay{2026, 12, 14}));
    udal.RepUdalWriteLn("lost");  // skipped, no exception
    ASSERT_TRUE(QFile::remove(QString::fromStdString(Program() + "/ReportUdal")));
    udal.RepUdalWriteLn("still lost");  // same date: no new try
    EXPECT_FALSE(udal.RepUdalOpened());
    EXPECT_FALSE(Exists(Program() + "/ReportUdal"));
    clock.SetNow(Dec15);
    udal.RepUdalWriteLn("kept");
    EXPECT_TRUE(udal.RepUdalOpened());
    udal.RepUdalUnitFinalization();
    EXPECT_FALSE(Exists(UdalFile("20261214")));
    EXPECT_EQ(Contents(UdalFile("20261215")),
              "******** zacatek dne *********\r\n"
              "kept\r\n"
              "15.12.26 00:00:01  ******* Rep End *******\r\n");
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

TEST_F(Reports, SecondConsoleInTheSameFolderCannotOpenTheDaysFiles)
{
    kelvora::URepData firstData(Program(), clock, ':');
    kelvora::URepUdal firstUdal(Program(), clock, ':');
    kelvora::URepData secondData(Program(), clock, ':');
    kelvora::URepUdal secondUdal(Program(), clock, ':');
    firstData.RepDataUnitInitialization();
    firstUdal.RepUdalUnitInitialization();
    secondData.RepDataUnitInitialization();
    secondUdal.RepUdalUnitInitialization();
    EXPECT_TRUE(firstData.RepDataOpened());
    EXPECT_TRUE(firstUdal.RepUdalOpened());
    EXPECT_FALSE(secondData.RepDataOpened());
    EXPECT_FALSE(secondUdal.RepUdalOpened());
    secondUdal.RepUdalWriteLn("from the second");
    firstUdal.RepUdalWriteLn("from the first");
    secondUdal.RepUdalUnitFinalization();
    secondData.RepDataUnitFinalization();
    firstUdal.RepUdalUnitFinalization();
    firstData.RepDataUnitFinalization();
    EXPECT_EQ(Contents(UdalFile("20261214")),
              "14.12.26 09:05:03  ******* Rep Start *******\r\n"
              "from the first\r\n"
              "14.12.26 09:05:03  ******* Rep End *******\r\n");
    EXPECT_EQ(Contents(DataFile("20261214")),
              "14.12.26 09:05:03  ******* Rep Start *******\r\n"
              "14.12.26 09:05:03  ******* Rep End *******\r\n");
}

// A full medium under an open report: the report counts as closed from the
// failed write on, the caller goes on, and the next date opens a new file.
TEST_F(Reports, FailedWriteClosesTheReportUntilTheNextDate)
{
    kelvora::URepUdal udal(Program(), clock, ':');
    {
        const testsupport::FileSizeLimit full(0);
        udal.RepUdalUnitInitialization();
        EXPECT_TRUE(udal.RepUdalOpened());  // the banner is still in the buffer
        EXPECT_NO_THROW(udal.RepUdalWriteLn(std::string(200, 'x')));
        EXPECT_FALSE(udal.RepUdalOpened());
        EXPECT_NO_THROW(udal.RepUdalWriteLn("skipped"));
    }
    clock.SetNow(Dec15);
    udal.RepUdalWriteLn("new day");
    EXPECT_TRUE(udal.RepUdalOpened());
    udal.RepUdalUnitFinalization();
    EXPECT_EQ(Contents(UdalFile("20261215")),
              "******** zacatek dne *********\r\n"
              "new day\r\n"
              "15.12.26 00:00:01  ******* Rep End *******\r\n");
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
    EXPECT_EQ(udal.RepUdalTakeFailure(), "");

    ASSERT_TRUE(disk.Fill());
    // Longer than what is left of the file's last page: part of it would fit.
    EXPECT_FALSE(udal.RepUdalWriteLnDurably(std::string(5000, 'x')));
    EXPECT_FALSE(udal.RepUdalOpened());
    EXPECT_EQ(Contents(UdalFile("20261214")), kept);
    const std::string full = "Unable to write to " + UdalFile("20261214") + ": " + std::strerror(ENOSPC);
    EXPECT_EQ(udal.RepUdalTakeFailure(), full);
    EXPECT_FALSE(udal.RepUdalWriteLnDurably(std::string(5000, 'y')));  // opened, and failed again
    EXPECT_EQ(udal.RepUdalTakeFailure(), "");                          // the same trouble, told already
    disk.MakeRoom();
    udal.RepUdalWriteLn("plain");  // plain lines wait for the next durable one
    EXPECT_FALSE(udal.RepUdalOpened());

    EXPECT_TRUE(udal.RepUdalWriteLnDurably("room again"));
    EXPECT_TRUE(udal.RepUdalOpened());
    EXPECT_EQ(Contents(UdalFile("20261214")), kept + "room again\r\n");
    EXPECT_EQ(udal.RepUdalTakeFailure(), "");
    // A failure after a line that was kept is a new one.
    ASSERT_TRUE(disk.Fill());
    EXPECT_FALSE(udal.RepUdalWriteLnDurably(std::string(5000, 'z')));
    EXPECT_EQ(udal.RepUdalTakeFailure(), full);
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
    EXPECT_EQ(udal.RepUdalTakeFailure(), prefix + "Not a regular file");
    EXPECT_FALSE(udal.RepUdalWriteLnDurably("not kept"));
    EXPECT_EQ(udal.RepUdalTakeFailure(), "");

    ASSERT_TRUE(QDir().rmdir(QString::fromStdString(UdalFile("20261214"))));
    udal.RepUdalWriteLn("plain, lost");
    EXPECT_FALSE(Exists(UdalFile("20261214")));
    EXPECT_TRUE(udal.RepUdalWriteLnDurably("kept"));
    udal.RepUdalUnitFinalization();
    EXPECT_EQ(Contents(UdalFile("20261214")), "kept\r\n14.12.26 09:05:03  ******* Rep End *******\r\n");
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
