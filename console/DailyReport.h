#pragma once
// One daily report: a text file per calendar day in a folder of its own under
// the program folder.  The event report and the data report are two instances
// of this code (URepUdal, URepData).
//
// The report opens today's file at program start and moves to a new file at
// the first write after the date has changed, in either direction (a clock
// set back counts too): "******** konec dne *********" ends the old file,
// "******** zacatek dne *********" begins the new one.
//
// An open that fails, or a write or close that fails on an open report (full
// disk, removed medium, the file held by another console), leaves the report
// not open and its file released; nothing is raised to the caller.  Every
// line written to a report that is not open tries the open again first, so
// a report works again by itself at its next line once the trouble has
// passed: a moment's trouble costs the lines written during it, not the rest
// of the day.  The old day's "konec dne" is such a line too, tried in the old
// day's file.  A durable writer tells its caller whether the line was kept.
// Every failure is remembered as a text for the user, to be told once
// (TakeNotices) until lines reach the file again.
//
// The banner that opens a session's part of a day's file - the start banner,
// or "zacatek dne" after a change of date - is owed to the report until it is
// in the file: one that falls due while the report cannot be written, or is
// lost with the buffer it waited in, goes before the next line that reaches
// the file, the start banner stamped with the time it goes.  So a session
// that could not write at its start (the folder blocked, the files held by a
// console before it, a full disk) is still marked where its lines begin.  A
// banner already in the file is never written again: a report that comes
// back mid-session writes none.  A day's file that holds nothing of the
// session owes it no "konec dne", and a session that begins in the new day's
// file begins it with its start banner alone, as one started that day does.
//
// A report removed or moved while the console has it open is made again at
// its name before the next line reaches the file, and the user is told so.
//
// Paths are used whole: a folder or file name is never cut to a length, so a
// report never lands in a file other than the one its name says.  A path the
// system refuses is a failed open.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/UntoldFailure.h"
#include "platform/Clock.h"
#include "platform/ReportFile.h"

namespace kelvora {

struct CalendarDay {
    int year = 0, month = 0, day = 0;
    bool operator==(const CalendarDay&) const = default;
};

class DailyReport {
public:
    static constexpr const char* StartBanner = "******* Rep Start *******";
    static constexpr const char* EndBanner = "******* Rep End *******";
    static constexpr const char* EndOfDay = "******** konec dne *********";
    static constexpr const char* StartOfDay = "******** zacatek dne *********";

    // programDir: the folder of the program file, with or without a trailing
    // '/'; folder: the report folder's name with its trailing '/'
    // ("ReportUdal/"); prefix: the start of the file names ("VZ2_Udal_");
    // timeSeparator: the regional separator of hours, minutes and seconds.
    DailyReport(std::string programDir, std::string folder, std::string prefix,
                platform::Clock& clock, char timeSeparator);

    void Open();
    // The plain writer: handles a change of date, then writes the line unchanged.
    void WriteLn(const std::string& line);
    // The same, written through to the disk; true when the line (with what
    // was buffered before it) is in the file and on disk.  False: the line
    // is not kept, and a failure ends the report as a failed write does.
    bool WriteLnDurably(const std::string& line);
    // The stamped writer: "dd.mm.yy hh:mm:ss", two blanks, the text.
    void Log(const std::string& text);
    // Start: open, and the stamped start banner when the open worked.
    void UnitInitialization();
    // End: the stamped end banner, then the file closed.
    void UnitFinalization();

    // What the user has not been told yet, oldest first: a failure since
    // lines last reached the file, "Unable to open <name>: <reason>" or
    // "Unable to write to <name>: <reason>" (told once: those that follow it
    // before lines reach the file again are the same trouble), and "Report
    // <name> was removed or moved while in use: opened again".
    std::vector<std::string> TakeNotices();

    bool Opened() const { return opened_; }
    const std::string& Dir() const { return dir_; }
    const std::string& Name() const { return name_; }
    CalendarDay Date() const { return date_; }

    // "dd.mm.yy hh:mm:ss" with the given separator between the time fields.
    static std::string Stamp(const platform::DateTime& at, char timeSeparator);

private:
    void OpenFor(const CalendarDay& day);
    bool WriteAt(const platform::DateTime& now, const std::string& line, bool durably = false);
    bool Put(const platform::DateTime& now, const std::string& line, bool durably = false);
    // Runs write on the open report, after the banner owed to it; false when
    // it is not open or the write failed.
    bool Attempt(const platform::DateTime& now, const std::function<void()>& write);
    void Owe(const char* banner) { banner_ = {banner, false, 0}; }
    bool Owes() const { return banner_.text != nullptr && !banner_.buffered; }
    // After a call on the file, failed or not: the buffered banner is in the
    // file once lines have reached it since the banner was buffered (all that
    // was buffered goes first); it is owed again when the call failed before
    // any did.
    void Settle(bool failed);
    void CloseFile();
    void Failed(const char* what, const platform::Exception& e);
    void TellIfReopened();

    std::string programDir_;
    std::string folder_;
    std::string prefix_;
    platform::Clock& clock_;
    char timeSeparator_;

    platform::ReportFile file_;
    std::string dir_;
    std::string name_;
    CalendarDay date_;
    bool opened_ = false;
    // The banner that opens the session's part of the day's file, until it is
    // in the file (nullptr then): owed, or handed over and buffered.
    struct {
        const char* text = nullptr;
        bool buffered = false;
        std::uint64_t writesBefore = 0;  // the file's Writes() when it was buffered
    } banner_;
    UntoldFailure failure_;               // since lines last reached the file
    std::vector<std::string> reopened_;  // reopenings not yet told
};

} // namespace kelvora
