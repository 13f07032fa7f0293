#pragma once
// The PC's end of a fake device's line, played with plain file calls: opens
// the pty like a serial port, writes command frames and reads reply frames
// with its own small unescaper (apart from the programs' receive code, so
// that each checks the other).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "tests/support/PanelFrames.h"

namespace testsupport {

class PcEnd {
public:
    explicit PcEnd(const std::string& path);
    ~PcEnd();
    PcEnd(const PcEnd&) = delete;
    PcEnd& operator=(const PcEnd&) = delete;

    bool IsOpen() const { return fd_ >= 0; }

    // Writes every byte; a write error fails the test.
    void Write(const Bytes& bytes);
    // The unescaped body (checksum included) of the next reply frame, or
    // nothing when none is complete before the deadline.
    std::optional<Bytes> ReadReply(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

    std::size_t RawBytesSeen() const { return rawSeen_; }

private:
    std::optional<Bytes> Step(uint8_t b);

    int fd_;
    Bytes input_;
    Bytes body_;
    bool inFrame_ = false;
    bool afterMarker_ = false;
    std::size_t rawSeen_ = 0;
};

} // namespace testsupport
