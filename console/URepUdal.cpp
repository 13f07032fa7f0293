/*
 * Sets up the event report's DailyReport; all other members are inline in the header.
 */
#include "console/URepUdal.h"

namespace kelvora {

// Only the folder and prefix passed here separate this report's files from the data report's.
URepUdal::URepUdal(const std::string& programDir, platform::Clock& clock, char timeSeparator)
    : report_(programDir, "ReportUdal/", "VZ2_Udal_", clock, timeSeparator)
{
}

} // namespace kelvora
