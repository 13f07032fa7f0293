#pragma once
// The communication log device: a text channel whose completed lines become
// lines of a memo.  Characters collect in a pending line until a carriage
// return completes it; before a completed line is added the memo's first line
// is deleted when the memo holds more than 500 lines, so lines that come
// through the device alone never make the memo longer than 501 lines.
#include <cstddef>
#include <string>

#include "platform/MemoLines.h"
#include "platform/TextChannel.h"

namespace common {

using MemoLines = platform::MemoLines;

// The unit's state, one per program: the log channel, the memo bound last and
// the pending line.  Every channel bound here writes to the memo bound last.
class MemoTextDevice {
public:
    static constexpr int MemoCap = 500;
    // A pending line keeps its first 128 characters; the rest of an over-long
    // line is dropped, and the line is still added when its carriage return comes.
    static constexpr std::size_t MaxLine = 128;

    MemoTextDevice() = default;
    MemoTextDevice(const MemoTextDevice&) = delete;
    MemoTextDevice& operator=(const MemoTextDevice&) = delete;

    platform::TextChannel LogText;
    MemoLines* BoundMemo = nullptr;
    std::string LineBuffer;

    // Binds channel T to Memo; no output, cannot fail.
    void AssignMemoText(platform::TextChannel& T, MemoLines& Memo);

    int MemoTextOpen(platform::TextChannel& T);
    int MemoTextOutput(platform::TextChannel& T);
    int MemoTextInput(platform::TextChannel& T);
    int MemoTextClose(platform::TextChannel& T);
};

} // namespace common
