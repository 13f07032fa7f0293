#pragma once
// Reply handlers for the fuzz targets that read every field of the replies'
// layouts in the receive buffer, through the same bounds-checked view the
// real handlers use.
#include <cstdint>
#include <string>

#include "console/StatusReply.h"
#include "console/StatusView.h"
#include "console/prik_232.h"
#include "fuzz/layout_lengths.h"

namespace fuzzsupport {

// Sends nothing: every write, datagram and memo line only adds its length to written. udp sets
// what UdpChecked answers, so a target chooses the serial or the network path.
class NullHost : public kelvora::CommandLinkHost {
public:
    bool udp = false;
    uint64_t written = 0;
    bool UdpChecked() override { return udp; }
    std::string EditIPText() override { return "127.0.0.2"; }
    void ComPortWrite(const uint8_t*, std::size_t len) override { written += len; }
    void UdpSend(const std::string&, const std::string&, const uint8_t*, std::size_t len) override { written += len; }
    void MemoAddLine(const std::string& line) override { written += line.size(); }
};

// Reads every field of the status record; returns a mix of them.
inline uint64_t ReadStatus(const kelvora::StatusReply& r)
{
    namespace st = kelvora::status;
    uint64_t seen = 0;
    // Folds each value in by multiply-and-add, so both the values and the order they are read in
    // change the result; overflow wraps as unsigned arithmetic does.
    auto Mix = [&seen](uint64_t v) { seen = seen * 1099511628211ull + v; };
    Mix(r.IdText(st::MasterId).size());
    for (std::size_t off : {st::RingStart, st::RingEnd, st::RingCapacity, st::Relays, st::ExtinguishingTime})
        Mix(r.U16(off));
    // Fifteen 16-bit measurements two bytes apart, at offsets MasterMeasurements to
    // MasterMeasurements + 28.
    for (std::size_t i = 0; i < 15; ++i)
        Mix(r.U16(st::MasterMeasurements + 2 * i));
    for (std::size_t off : {st::LineStateA, st::LineStateB, st::LineStateC, st::SlavePresent, st::SystemState,
                            st::BatteryState, st::Valve1State, st::AcousticState, st::OperationState})
        Mix(r.U8(off));
    // Both LED words are read; XOR merges them into one value to fold.
    Mix(r.U32(st::MasterLed0) ^ r.U32(st::MasterLed1));
    for (int k = 1; k <= st::kSlaveCount; ++k) {
        const std::size_t b = st::SlaveBase(k);
        Mix(r.IdText(b + st::SlaveId).size());
        for (std::size_t i = 0; i < 15; ++i)
            Mix(r.U16(b + st::SlaveMeasurements + 2 * i));
        for (std::size_t off : {st::SlaveMeasurementCount, st::SlaveLineStateA, st::SlaveLineStateB,
                                st::SlaveLineStateC, st::SlaveRelays, st::SlaveBatteryState, st::SlaveValveState})
            Mix(r.U8(b + off));
        Mix(r.U32(b + st::SlaveLed0) ^ r.U32(b + st::SlaveLed1));
    }
    // Checks at compile time that the fourth slave block ends exactly at the record's length, so
    // the slave reads leave no tail of the record unread.
    static_assert(st::SlaveBase(4) + st::SlaveBlockSize == st::kLength);
    return seen;
}

// A status view whose display steps read the fields they would show.
class ReadingView : public kelvora::StatusView {
public:
    uint64_t seen = 0;
    void ShowIdTexts(const kelvora::StatusReply& r) override { seen += ReadStatus(r); }
    void ShowNumbers(const kelvora::StatusReply& r) override { seen += ReadStatus(r); }
    void AddChartPoints(const kelvora::StatusReply& r, const platform::DateTime& now) override
    {
        // Offset 12 past MasterMeasurements is the measurement with index 6, the seventh; adding
        // the clock's second makes the time passed in read as well.
        seen += r.U16(kelvora::status::MasterMeasurements + 12) + static_cast<uint64_t>(now.second);
    }
    void ShowRadioGroups(const kelvora::StatusReply& r) override { seen += r.U8(kelvora::status::SystemState); }
    void ShowExtinguishingTime(const kelvora::StatusReply& r) override { seen += r.U16(kelvora::status::ExtinguishingTime); }
    void ShowRelays(const kelvora::StatusReply& r) override { seen += r.U16(kelvora::status::Relays); }
    void ShowSlavePages(const kelvora::StatusReply& r) override { seen += r.U8(kelvora::status::SlavePresent); }
    void ShowRingEdits(const kelvora::StatusReply& r) override { seen += r.U16(kelvora::status::RingStart); }
};

// Handlers of the serial path, which trap on a status, event or ring reply
// whose body (the sum after the layout) is not its layout's length.
class ReadingHandlers : public kelvora::ReplyHandlers {
public:
    explicit ReadingHandlers(const kelvora::CommandLink& link) : link_(link) {}
    uint64_t seen = 0;

    void HandleReplyA() override
    {
        CheckLength('A');
        Mix(ReadStatus(kelvora::StatusReply(link_.RxBuf)));
    }
    void HandleReplyG() override
    {
        CheckLength('G');
        const kelvora::StatusReply r(link_.RxBuf);
        Mix(r.U16(2));
        Mix(r.IdText(4).size());
        Mix(r.U8(10));
        Mix(r.U8(11));
        Mix(r.U32(12));
    }
    void HandleReplyU() override
    {
        CheckLength('U');
        Mix(kelvora::StatusReply(link_.RxBuf).U16(4));
    }
    void HandleReplyV() override
    {
        const kelvora::StatusReply r(link_.RxBuf);
        // Reads the text from offset 2 byte by byte, at most 128 bytes (offsets 2 to 129),
        // stopping at the first zero byte; unlike the other letters, no length check runs first.
        for (std::size_t i = 2; i < 2 + 128; ++i) {
            if (r.U8(i) == 0)
                break;
            Mix(r.U8(i));
        }
    }

private:
    void CheckLength(char letter) const
    {
        // Traps unless the count equals the letter's layout length plus one for the sum, and the
        // body's second byte is the letter itself; a layout length of L must arrive as L + 1
        // bytes.
        if (link_.RxCount != LayoutLength(static_cast<uint8_t>(letter)) + 1 || link_.RxBuf[1] != letter)
            __builtin_trap();
    }
    // The same fold as in ReadStatus, kept per handler object.
    void Mix(uint64_t v) { seen = seen * 1099511628211ull + v; }
    const kelvora::CommandLink& link_;
};

} // namespace fuzzsupport
