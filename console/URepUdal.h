#pragma once
// The daily event report: the event lines and version texts, written plain.
// Files "ReportUdal/VZ2_Udal_yyyymmdd.txt" in the program folder.
#include <string>
#include <vector>

#include "console/DailyReport.h"
#include "platform/Clock.h"
#include "platform/TimeSeparator.h"

namespace kelvora {

class URepUdal {
public:
    URepUdal(const std::string& programDir, platform::Clock& clock,
             char timeSeparator = platform::SystemTimeSeparator());

    void RepUdalOpen() { report_.Open(); }
    // Plain line; called by the reply handlers of events and of the version.
    void RepUdalWriteLn(const std::string& line) { report_.WriteLn(line); }
    // The same, written through to the disk before it returns; true when kept.
    bool RepUdalWriteLnDurably(const std::string& line) { return report_.WriteLnDurably(line); }
    // What the user has not been told of the report yet.
    std::vector<std::string> RepUdalTakeNotices() { return report_.TakeNotices(); }
    // Stamped line; the start and end banners.
    void RepUdalLog(const std::string& text) { report_.Log(text); }
    void RepUdalUnitInitialization() { report_.UnitInitialization(); }
    void RepUdalUnitFinalization() { report_.UnitFinalization(); }

    bool RepUdalOpened() const { return report_.Opened(); }
    const std::string& RepUdalDir() const { return report_.Dir(); }
    const std::string& RepUdalName() const { return report_.Name(); }
    CalendarDay RepUdalDate() const { return report_.Date(); }

private:
    DailyReport report_;
};

} // namespace kelvora
