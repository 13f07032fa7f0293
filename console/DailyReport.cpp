#include "console/DailyReport.h"

#include <cstdio>
#include <utility>

#include "platform/Exception.h"

namespace kelvora {

namespace {

CalendarDay DayOf(const platform::DateTime& t)
{
    return {t.year, t.month, t.day};
}

std::string DigitsOfDay(const CalendarDay& d)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d", d.year, d.month, d.day);
    return text;
}

} // namespace

DailyReport::DailyReport(std::string programDir, std::string folder, std::string prefix,
                         platform::Clock& clock, char timeSeparator)
    : programDir_(std::move(programDir)), folder_(std::move(folder)), prefix_(std::move(prefix)),
      clock_(clock), timeSeparator_(timeSeparator)
{
    if (programDir_.empty() || programDir_.back() != '/')
        programDir_.push_back('/');
}

std::string DailyReport::Stamp(const platform::DateTime& at, char timeSeparator)
{
    char text[64];
    std::snprintf(text, sizeof text, "%02d.%02d.%02d %02d%c%02d%c%02d", at.day, at.month,
                  ((at.year % 100) + 100) % 100, at.hour, timeSeparator, at.minute,
                  timeSeparator, at.second);
    return text;
}

void DailyReport::Open()
{
    OpenFor(DayOf(clock_.Now()));
}

void DailyReport::OpenFor(const CalendarDay& day)
{
    if (file_.IsOpen())
        CloseFile();
    dir_ = programDir_ + folder_;
    // The file's open makes the folder when it is missing.
    name_ = dir_ + prefix_ + DigitsOfDay(day) + ".txt";
    try {
        file_.Open(name_);
        opened_ = true;
    } catch (const platform::Exception& e) {
        opened_ = false;
        Failed("Unable to open ", e);
    }
    date_ = day;
}

void DailyReport::CloseFile()
{
    opened_ = false;
    bool failed = false;
    try {
        file_.Close();
    } catch (const platform::Exception& e) {
        // The report is closed all the same.
        Failed("Unable to write to ", e);
        failed = true;
    }
    Settle(failed);
    TellIfReopened();
}

void DailyReport::Settle(bool failed)
{
    if (!banner_.buffered)
        return;
    if (file_.Writes() != banner_.writesBefore)
        banner_ = {};
    else if (failed)
        banner_.buffered = false;  // lost with the buffer
}

void DailyReport::Failed(const char* what, const platform::Exception& e)
{
    const auto* fileError = dynamic_cast<const platform::ReportFileError*>(&e);
    failure_.Failed(what + name_ + ": " + (fileError != nullptr ? fileError->Reason() : std::string(e.what())));
}

void DailyReport::TellIfReopened()
{
    if (file_.TakeReopened())
        reopened_.push_back("Report " + name_ + " was removed or moved while in use: opened again");
}

std::vector<std::string> DailyReport::TakeNotices()
{
    std::vector<std::string> notices = std::exchange(reopened_, {});
    if (std::string failure = failure_.Take(); !failure.empty())
        notices.push_back(std::move(failure));
    return notices;
}

bool DailyReport::Put(const platform::DateTime& now, const std::string& line, bool durably)
{
    return Attempt(now, [&] {
        if (durably)
            file_.WriteLineDurably(line);
        else
            file_.WriteLine(line);
    });
}

bool DailyReport::Attempt(const platform::DateTime& now, const std::function<void()>& write)
{
    if (!opened_)
        return false;
    const std::uint64_t writes = file_.Writes();
    try {
        if (Owes()) {
            // Into the buffer, which holds nothing before it: the write that
            // next reaches the file takes it there.
            banner_.buffered = true;
            banner_.writesBefore = writes;
            file_.WriteLine(banner_.text == StartBanner ? Stamp(now, timeSeparator_) + "  " + StartBanner
                                                        : std::string(banner_.text));
        }
        write();
        TellIfReopened();
        Settle(false);
        // Lines that reached the file end the trouble told before.
        if (file_.Writes() != writes)
            failure_.Worked();
        return true;
    } catch (const platform::Exception& e) {
        Failed("Unable to write to ", e);
        Settle(true);
        CloseFile();  // tells a reopening too
        return false;
    }
}

bool DailyReport::WriteAt(const platform::DateTime& now, const std::string& line, bool durably)
{
    if (DayOf(now) != date_) {
        // The old day's file is ended where the session has lines in it; one
        // that is not open is tried as for any line.
        if (!Owes()) {
            if (!opened_)
                OpenFor(date_);
            Put(now, EndOfDay);
        }
        if (opened_)
            CloseFile();
        // A session whose start has not reached a file yet begins the new
        // day's file with its start banner, as one started that day does.
        if (!Owes())
            Owe(StartOfDay);
        OpenFor(DayOf(now));
    } else if (!opened_) {
        // The trouble that closed it may have passed: one try per line.
        OpenFor(date_);
    }
    return Put(now, line, durably);
}

void DailyReport::WriteLn(const std::string& line)
{
    WriteAt(clock_.Now(), line);
}

bool DailyReport::WriteLnDurably(const std::string& line)
{
    return WriteAt(clock_.Now(), line, true);
}

void DailyReport::Log(const std::string& text)
{
    const platform::DateTime now = clock_.Now();
    WriteAt(now, Stamp(now, timeSeparator_) + "  " + text);
}

void DailyReport::UnitInitialization()
{
    const platform::DateTime now = clock_.Now();
    OpenFor(DayOf(now));
    // Owed until it is in the file: a report that cannot take it now gets it
    // before its first line that it can.
    Owe(StartBanner);
    Attempt(now, [] {});
}

void DailyReport::UnitFinalization()
{
    Log(EndBanner);
    if (opened_)
        CloseFile();
}

} // namespace kelvora
