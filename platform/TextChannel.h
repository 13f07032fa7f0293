#pragma once
// A text file bound to a user-defined device instead of an operating-system
// file.  The channel owns a 128-character transfer buffer; the device supplies
// the open, in/out, flush and close routines that the channel calls.  Writing
// fills the buffer and hands it to the in/out routine whenever it is full; a
// line is written as its text, CR LF, then a call of the flush routine.  A
// routine's nonzero result is an I/O error number and is raised as
// platform::Exception.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

enum class TextMode { Closed, Input, Output, InOut };

class TextChannel {
public:
    static constexpr std::size_t BufSize = 128;
    static constexpr uint32_t NoHandle = 0xFFFF;  // no operating-system file behind it

    // 0 is success, anything else an I/O error number.
    using Routine = std::function<int(TextChannel&)>;

    uint32_t Handle = NoHandle;
    TextMode Mode = TextMode::Closed;
    char Buffer[BufSize] = {};
    std::size_t BufPos = 0;  // output: characters waiting; input: next one to read
    std::size_t BufEnd = 0;  // input: characters the in/out routine delivered
    std::string LineEnd = "\r\n";
    std::string Name;
    Routine OpenFunc;
    Routine InOutFunc;
    Routine FlushFunc;
    Routine CloseFunc;

    // Open for writing from the start, for appending, or for reading.  An
    // open channel is closed first.  The mode is set, then the open routine runs.
    void Rewrite();
    void Append();
    void Reset();

    void Write(const std::string& text);
    void WriteLn(const std::string& text);
    void Flush();
    // Reads up to the next line end; the line end is consumed, not returned.
    std::string ReadLn();
    bool Eof();
    // Hands waiting output to the device, then runs its close routine.
    void Close();

    // I/O error numbers of the channel itself.
    static constexpr int ErrNotOpen = 103;
    static constexpr int ErrNotInput = 104;
    static constexpr int ErrNotOutput = 105;

private:
    void Open(TextMode mode);
    void Call(const Routine& routine);
    void RequireOutput() const;
    void RequireInput() const;
    bool Fill();
};

} // namespace platform
