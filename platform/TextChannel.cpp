/*
 * Opening sets the mode and empties the buffer before the device's open routine runs. Writing
 * stores characters and hands the buffer to the in/out routine whenever it fills. Reading takes
 * characters through Fill, which asks the in/out routine for more only when the delivered ones are
 * used up. Every device routine goes through Call, which turns a missing routine into error 102
 * and a nonzero result into "I/O error N".
 */
#include "platform/TextChannel.h"

#include "platform/Exception.h"

namespace platform {

namespace {

constexpr int ErrNotAssigned = 102;
constexpr int ErrDeviceStuck = 101;

[[noreturn]] void RaiseIo(int code)
{
    throw Exception("I/O error " + std::to_string(code));
}

} // namespace

void TextChannel::Call(const Routine& routine)
{
    if (!routine)
        RaiseIo(ErrNotAssigned);
    const int result = routine(*this);
    if (result != 0)
        RaiseIo(result);
}

void TextChannel::Open(TextMode mode)
{
    // If closing raises, the exception leaves Open and the new mode is not set.
    if (Mode != TextMode::Closed)
        Close();
    if (!OpenFunc)
        RaiseIo(ErrNotAssigned);
    Mode = mode;
    BufPos = 0;
    BufEnd = 0;
    const int result = OpenFunc(*this);
    if (result != 0) {
        // A failed open leaves the channel closed, so later calls raise ErrNotOpen.
        Mode = TextMode::Closed;
        RaiseIo(result);
    }
}

void TextChannel::Rewrite() { Open(TextMode::Output); }
void TextChannel::Append() { Open(TextMode::InOut); }
void TextChannel::Reset() { Open(TextMode::Input); }

void TextChannel::RequireOutput() const
{
    if (Mode == TextMode::Closed)
        RaiseIo(ErrNotOpen);
    if (Mode != TextMode::Output)
        RaiseIo(ErrNotOutput);
}

void TextChannel::RequireInput() const
{
    if (Mode == TextMode::Closed)
        RaiseIo(ErrNotOpen);
    if (Mode != TextMode::Input)
        RaiseIo(ErrNotInput);
}

void TextChannel::Write(const std::string& text)
{
    RequireOutput();
    for (char c : text) {
        // BufPos counts the waiting characters; the in/out routine is expected to take them and
        // lower BufPos, normally to 0.
        Buffer[BufPos++] = c;
        if (BufPos == BufSize) {
            Call(InOutFunc);
            // A device that leaves the buffer full would make the next
            // character overrun it.
            if (BufPos >= BufSize)
                RaiseIo(ErrDeviceStuck);
        }
    }
}

void TextChannel::WriteLn(const std::string& text)
{
    Write(text);
    Write(LineEnd);
    if (FlushFunc)
        Call(FlushFunc);
}

void TextChannel::Flush()
{
    RequireOutput();
    if (BufPos > 0)
        Call(InOutFunc);
}

bool TextChannel::Fill()
{
    // Unread characters remain, so the device is not called.
    if (BufPos < BufEnd)
        return true;
    BufPos = 0;
    BufEnd = 0;
    Call(InOutFunc);
    // Caps a device's count at 128, so reads stay inside Buffer.
    if (BufEnd > BufSize)
        BufEnd = BufSize;
    return BufPos < BufEnd;
}

bool TextChannel::Eof()
{
    RequireInput();
    return !Fill();
}

std::string TextChannel::ReadLn()
{
    RequireInput();
    std::string line;
    // At the end of input the partial line is returned; an empty line and the end both give "".
    while (Fill()) {
        const char c = Buffer[BufPos++];
        if (c == '\n')
            break;
        if (c == '\r') {
            // CR LF, a lone CR and a lone LF each end one line: "a\r\nb" reads as "a", then "b".
            // The LF after a CR is taken even when it needs a refill.
            if (Fill() && Buffer[BufPos] == '\n')
                ++BufPos;
            break;
        }
        line.push_back(c);
    }
    return line;
}

void TextChannel::Close()
{
    if (Mode == TextMode::Closed)
        RaiseIo(ErrNotOpen);
    if (Mode == TextMode::Output && BufPos > 0)
        Call(InOutFunc);
    // If handing over the output raises, the channel stays open; from here on it counts as closed
    // even when the close routine fails.
    const Routine close = CloseFunc;
    Mode = TextMode::Closed;
    BufPos = 0;
    BufEnd = 0;
    if (close) {
        const int result = close(*this);
        if (result != 0)
            RaiseIo(result);
    }
}

} // namespace platform
