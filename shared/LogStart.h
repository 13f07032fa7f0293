#pragma once
// Starts the communication log on a memo: binds the log channel, opens it for
// writing and writes the header and separator lines.  These are the only lines
// of the log that go through the memo device.
#include "shared/CRTmemo.h"

namespace common {

void StartLog(MemoTextDevice& device, MemoLines& Memo);
// One line of 39 dashes on the log channel.
void LogSeparator(MemoTextDevice& device);

} // namespace common
