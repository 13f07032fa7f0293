/*
 * The test's end of the pty: the constructor opens the path non-blocking, Write pushes bytes out,
 * and ReadReply feeds buffered input a byte at a time through Step until a frame completes or the
 * deadline passes. Step's state persists between calls, so a frame split across reads or calls
 * resumes where it stopped.
 */
#include "tests/support/PcEnd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace testsupport {

PcEnd::PcEnd(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}

PcEnd::~PcEnd()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void PcEnd::Write(const Bytes& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        // EAGAIN from the non-blocking descriptor and EINTR only loop again; FAIL() returns from
        // Write.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            FAIL() << "write: " << errno;
        if (n > 0)
            done += static_cast<std::size_t>(n);
    }
}

std::optional<Bytes> PcEnd::ReadReply(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Bytes after a returned frame stay in input_ for the next call.
        while (!input_.empty()) {
            const uint8_t b = input_.front();
            input_.erase(input_.begin());
            if (auto body = Step(b))
                return body;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd p{fd_, POLLIN, 0};
        // A timeout or poll error loops back to the deadline check, which ends the wait.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        uint8_t buf[1024];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0)
            input_.insert(input_.end(), buf, buf + n);
    }
}

// AA 03 opens a frame; inside, AA 02 closes it, AA 03 restarts the body and AA AA is one AA.
// Example: AA 03 01 AA AA AA 02 yields body 01 AA.
std::optional<Bytes> PcEnd::Step(uint8_t b)
{
    ++rawSeen_;
    if (!inFrame_) {
        if (afterMarker_ && b == 0x03) {
            inFrame_ = true;
            body_.clear();
        }
        // Reset on every byte, so the marker counts only directly before 03.
        afterMarker_ = b == 0xAA;
        return std::nullopt;
    }
    if (afterMarker_) {
        afterMarker_ = false;
        if (b == 0x02) {
            inFrame_ = false;
            return body_;
        }
        if (b == 0x03)
            body_.clear();
        else
            body_.push_back(b);  // AA AA
        return std::nullopt;
    }
    if (b == 0xAA)
        afterMarker_ = true;
    else
        body_.push_back(b);
    return std::nullopt;
}

} // namespace testsupport
