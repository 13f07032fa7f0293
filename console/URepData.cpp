/*
 * Sets up the data report's DailyReport; all other members are inline in the header.
 */
#include "console/URepData.h"

namespace kelvora {

// The folder and file-name prefix passed here decide where this report writes.
URepData::URepData(const std::string& programDir, platform::Clock& clock, char timeSeparator)
    : report_(programDir, "ReportData/", "VZ2_Data_", clock, timeSeparator)
{
}

} // namespace kelvora
