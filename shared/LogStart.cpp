/*
 * Binds the device's log channel to a memo, opens it for writing, and writes the start header
 * followed by a separator.
 */
#include "shared/LogStart.h"

namespace common {

void StartLog(MemoTextDevice& device, MemoLines& Memo)
{
    device.AssignMemoText(device.LogText, Memo);
    device.LogText.Rewrite();
    device.LogText.WriteLn("Start Komunikace");
    LogSeparator(device);
}

void LogSeparator(MemoTextDevice& device)
{
    // Each WriteLn goes through MemoTextOutput and becomes one memo line.
    device.LogText.WriteLn(std::string(39, '-'));
}

} // namespace common
