#pragma once
// The fuzzer's bytes as reply bodies, and those bodies as serial reply
// frames that pass the receive test, for the targets that aim behind it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzsupport {

// Records: one length byte n followed by n bytes; a length byte of 0 takes
// the next two bytes as a 16-bit little-endian length, at most `longest`.
// The last record is cut at the input's end.
class Records {
public:
    Records(const uint8_t* data, std::size_t size, std::size_t longest) : data_(data), size_(size), longest_(longest) {}
    bool Next(const uint8_t*& begin, std::size_t& n)
    {
        if (i_ >= size_)
            return false;
        n = data_[i_++];
        if (n == 0 && i_ + 2 <= size_) {
            n = std::min<std::size_t>(data_[i_] | (data_[i_ + 1] << 8), longest_);
            i_ += 2;
        }
        n = std::min(n, size_ - i_);
        begin = data_ + i_;
        i_ += n;
        return true;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t longest_;
    std::size_t i_ = 0;
};

// AA 03, the body and its 8-bit sum with every AA doubled, AA 02.
inline std::vector<uint8_t> ReplyFrame(const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> frame{0xAA, 0x03};
    uint8_t sum = 0;
    for (std::size_t k = 0; k <= body.size(); ++k) {
        const uint8_t b = k < body.size() ? body[k] : sum;
        frame.push_back(b);
        if (b == 0xAA)
            frame.push_back(b);
        sum = static_cast<uint8_t>(sum + b);
    }
    frame.push_back(0xAA);
    frame.push_back(0x02);
    return frame;
}

} // namespace fuzzsupport
