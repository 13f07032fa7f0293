#pragma once
// The measurement line of a status reply, written to the data report.
#include <string>

#include "console/StatusReply.h"

namespace kelvora {

// ";ID=<12 hex>;VA=%5d;...;Tim=%4X;" from the master block, raw values,
// every blank from the 22nd character on turned into '0'.
std::string DataLine(const StatusReply& r);

} // namespace kelvora
