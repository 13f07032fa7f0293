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
    OpenFor(clock_.Now());
}

void DailyReport::OpenFor(const platform::DateTime& now)
{
    const CalendarDay today = DayOf(now);
    if (file_.IsOpen())
        CloseFile();
    dir_ = programDir_ + folder_;
    // The file's open makes the folder when it is missing.
    name_ = dir_ + prefix_ + DigitsOfDay(today) + ".txt";
    try {
        file_.Open(name_);
        opened_ = true;
    } catch (const platform::Exception& e) {
        opened_ = false;
        Failed("Unable to open ", e);
    }
    date_ = today;
}

void DailyReport::CloseFile()
{
    opened_ = false;
    try {
        file_.Close();
    } catch (const platform::Exception& e) {
        // What was buffered is lost; the report is closed all the same.
        Failed("Unable to write to ", e);
    }
    TellIfReopened();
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

bool DailyReport::Put(const std::string& line, bool durably)
{
    if (!opened_)
        return false;
    try {
        bool reached = true;
        if (durably)
            file_.WriteLineDurably(line);
        else
            reached = file_.WriteLine(line);
        TellIfReopened();
        // Lines that reached the file end the trouble told before.
        if (reached)
            failure_.Worked();
        return true;
    } catch (const platform::Exception& e) {
        Failed("Unable to write to ", e);
        CloseFile();  // tells a reopening too
        return false;
    }
}

bool DailyReport::WriteAt(const platform::DateTime& now, const std::string& line, bool durably)
{
    if (DayOf(now) != date_) {
        Put(EndOfDay);
        if (opened_)
            CloseFile();
        OpenFor(now);
        Put(StartOfDay);
    } else if (!opened_) {
        // The trouble that closed it may have passed: one try per line.
        OpenFor(now);
    }
    return Put(line, durably);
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
    Open();
    if (opened_)
        Log(StartBanner);
}

void DailyReport::UnitFinalization()
{
    Log(EndBanner);
    if (opened_)
        CloseFile();
}

} // namespace kelvora
