#pragma once
// The status record of reply 'A' as the receive buffer holds it: 285 packed
// little-endian bytes counted from the frame's address byte.  Every read goes
// through the bounds-checked accessors, so a read can never leave the buffer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Exception.h"
#include "platform/RangeError.h"
#include "shared/ReplyLengths.h"
#include "shared/prik_232.h"

namespace kelvora {

constexpr std::size_t kRxBufSize = common::kRxBufSize;
using RxBuffer = common::RxBuffer;

namespace status {
constexpr std::size_t kLength = 285;
static_assert(kLength == common::ReplyLayoutLength('A'));
constexpr int kSlaveCount = 4;

// MasterBlock, offsets from the start of the record.
constexpr std::size_t MasterId = 2;          // 6 bytes, least significant first
constexpr std::size_t RingStart = 8;
constexpr std::size_t RingEnd = 10;
constexpr std::size_t RingCapacity = 12;
constexpr std::size_t MasterMeasurements = 14; // fifteen 16-bit words, VA .. P
constexpr std::size_t LineStateA = 44;
constexpr std::size_t LineStateB = 45;
constexpr std::size_t LineStateC = 46;
constexpr std::size_t SlavePresent = 47;
constexpr std::size_t MasterLed0 = 48;
constexpr std::size_t MasterLed1 = 52;
constexpr std::size_t Relays = 56;
constexpr std::size_t SystemState = 58;
constexpr std::size_t BatteryState = 59;
constexpr std::size_t Valve1State = 60;
constexpr std::size_t AcousticState = 61;
constexpr std::size_t OperationState = 62;
constexpr std::size_t ExtinguishingTime = 63;

// SlaveBlock, offsets from the block's start.
constexpr std::size_t SlaveBlockSize = 55;
constexpr std::size_t SlaveId = 0;
constexpr std::size_t SlaveMeasurements = 6;  // fifteen 16-bit words, master's order
constexpr std::size_t SlaveMeasurementCount = 37;
constexpr std::size_t SlaveLineStateA = 38;
constexpr std::size_t SlaveLineStateB = 39;
constexpr std::size_t SlaveLineStateC = 40;
constexpr std::size_t SlaveLed0 = 41;
constexpr std::size_t SlaveLed1 = 45;
constexpr std::size_t SlaveRelays = 49;
constexpr std::size_t SlaveBatteryState = 51;
constexpr std::size_t SlaveValveState = 52;

// Start of slave k's block, k = 1..4.
constexpr std::size_t SlaveBase(int k) { return 65 + SlaveBlockSize * static_cast<std::size_t>(k - 1); }
} // namespace status

// Read-only view of a status record inside the receive buffer.
class StatusReply {
public:
    explicit StatusReply(const RxBuffer& rx) : rx_(rx) {}

    uint8_t U8(std::size_t off) const
    {
        if (off >= rx_.size())
            platform::RangeError("receive buffer", off, rx_.size());
        return rx_[off];
    }
    uint16_t U16(std::size_t off) const { return static_cast<uint16_t>(U8(off) | (U8(off + 1) << 8)); }
    uint32_t U32(std::size_t off) const
    {
        return static_cast<uint32_t>(U16(off)) | (static_cast<uint32_t>(U16(off + 2)) << 16);
    }
    // The 6 ID bytes at off as 12 upper-case hex digits, most significant first.
    std::string IdText(std::size_t off) const
    {
        static const char hex[] = "0123456789ABCDEF";
        std::string s;
        for (int i = 5; i >= 0; --i) {
            uint8_t b = U8(off + static_cast<std::size_t>(i));
            s += hex[b >> 4];
            s += hex[b & 15];
        }
        return s;
    }

private:
    const RxBuffer& rx_;
};

// The same bounds-checked reads serve every reply in the receive buffer.
using ReplyView = StatusReply;

} // namespace kelvora
