#pragma once
// The daily data report: the measurement line of every status reply, stamped.
// Files "ReportData/VZ2_Data_yyyymmdd.txt" in the program folder.
#include <string>
#include <vector>

#include "console/DailyReport.h"
#include "platform/Clock.h"
#include "platform/TimeSeparator.h"

namespace kelvora {

class URepData {
public:
    URepData(const std::string& programDir, platform::Clock& clock,
             char timeSeparator = platform::SystemTimeSeparator());

    void RepDataOpen() { report_.Open(); }
    // Plain line; used by RepDataLog.
    void RepDataWriteLn(const std::string& line) { report_.WriteLn(line); }
    // Stamped line; the measurement lines and the start and end banners.
    void RepDataLog(const std::string& text) { report_.Log(text); }
    void RepDataUnitInitialization() { report_.UnitInitialization(); }
    void RepDataUnitFinalization() { report_.UnitFinalization(); }
    // What the user has not been told of the report yet.
    std::vector<std::string> RepDataTakeNotices() { return report_.TakeNotices(); }

    bool RepDataOpened() const { return report_.Opened(); }
    const std::string& RepDataDir() const { return report_.Dir(); }
    const std::string& RepDataName() const { return report_.Name(); }
    CalendarDay RepDataDate() const { return report_.Date(); }

private:
    DailyReport report_;
};

} // namespace kelvora
