/*
 * Routes a text channel's output into memo lines. AssignMemoText installs only an open hook and
 * remembers the memo. Opening the channel installs the input or output, flush and close hooks and
 * clears the pending line. The output hook moves buffered characters into LineBuffer and, at a
 * carriage return, adds the line to the bound memo.
 */
#include "shared/CRTmemo.h"

namespace common {

using platform::TextChannel;
using platform::TextMode;

void MemoTextDevice::AssignMemoText(TextChannel& T, MemoLines& Memo)
{
    T.Handle = TextChannel::NoHandle;
    T.Mode = TextMode::Closed;
    T.BufPos = 0;
    T.BufEnd = 0;
    // Every hook captures this, so the device must outlive every channel bound to it.
    T.OpenFunc = [this](TextChannel& t) { return MemoTextOpen(t); };
    T.InOutFunc = nullptr;
    T.FlushFunc = nullptr;
    T.CloseFunc = nullptr;
    // A WriteLn ends with CR LF. The CR completes the line, and the LF after it in the same buffer
    // is discarded.
    T.LineEnd = "\r\n";
    T.Name.clear();
    BoundMemo = &Memo;
}

int MemoTextDevice::MemoTextOpen(TextChannel& T)
{
    if (T.Mode == TextMode::Input) {
        T.InOutFunc = [this](TextChannel& t) { return MemoTextInput(t); };
        T.FlushFunc = nullptr;
    } else {
        // Any mode other than Input opens for output.
        T.Mode = TextMode::Output;
        T.InOutFunc = [this](TextChannel& t) { return MemoTextOutput(t); };
        // A flush runs the output step, so characters written without a line end still reach
        // LineBuffer.
        T.FlushFunc = T.InOutFunc;
    }
    T.CloseFunc = [this](TextChannel& t) { return MemoTextClose(t); };
    LineBuffer.clear();
    return 0;
}

int MemoTextDevice::MemoTextOutput(TextChannel& T)
{
    const std::size_t n = T.BufPos;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = T.Buffer[i];
        if (c == '\r') {
            // The rest of this buffer (a line end's line feed) is dropped.
            if (BoundMemo) {
                // With 501 lines, the first is deleted and one added, so the memo stays at 501.
                if (BoundMemo->LineCount() > MemoCap)
                    BoundMemo->DeleteLine(0);
                BoundMemo->AddLine(LineBuffer);
            }
            LineBuffer.clear();
            T.BufPos = 0;
            return 0;
        }
        // Characters past MaxLine are consumed but not kept.
        if (LineBuffer.size() < MaxLine)
            LineBuffer.push_back(c);
    }
    T.BufPos = 0;
    return 0;
}

int MemoTextDevice::MemoTextInput(TextChannel&)
{
    return 0;
}

int MemoTextDevice::MemoTextClose(TextChannel&)
{
    return 0;
}

} // namespace common
