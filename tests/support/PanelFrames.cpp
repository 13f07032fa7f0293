/*
 * Implements the panel side of the serial link. CommandReader undoes the framing and escaping of
 * command frames one byte at a time and checks each body against Sum8. FrameReply and FrameCommand
 * build escaped frames, while ReplyDatagram builds the unescaped datagram forms. The record
 * builders lay the model's fields out little-endian in zeroed buffers, at fixed offsets or at the
 * kelvora::status offsets.
 */
#include "tests/support/PanelFrames.h"

#include <algorithm>

#include "console/StatusReply.h"

namespace testsupport {

namespace {

constexpr uint8_t Marker = 0xAA;
constexpr uint8_t CommandStart = 0x01;
constexpr uint8_t ReplyStart = 0x03;
constexpr uint8_t End = 0x02;

// Little-endian. at() throws std::out_of_range rather than writing past the buffer.
void Put16(Bytes& b, std::size_t off, uint16_t v)
{
    b.at(off) = static_cast<uint8_t>(v);
    b.at(off + 1) = static_cast<uint8_t>(v >> 8);
}

void Put32(Bytes& b, std::size_t off, uint32_t v)
{
    Put16(b, off, static_cast<uint16_t>(v));
    Put16(b, off + 2, static_cast<uint16_t>(v >> 16));
}

// Writes the low six bytes, low byte first. Bits above 48 are dropped.
void Put48(Bytes& b, std::size_t off, uint64_t v)
{
    for (std::size_t i = 0; i < 6; ++i)
        b.at(off + i) = static_cast<uint8_t>(v >> (8 * i));
}

// An AA inside a frame is doubled, so the reader never takes it as a marker.
void PutEscaped(Bytes& out, uint8_t b)
{
    out.push_back(b);
    if (b == Marker)
        out.push_back(Marker);
}

} // namespace

std::optional<ReceivedCommand> CommandReader::Feed(uint8_t b)
{
    // In Outside, only an AA matters. In AfterMarker, a 01 starts a frame, a further AA keeps
    // waiting (so AA AA 01 also starts one), and anything else goes back to Outside.
    switch (state_) {
    case State::Outside:
        if (b == Marker)
            state_ = State::AfterMarker;
        return std::nullopt;
    case State::AfterMarker:
        if (b == CommandStart) {
            body_.clear();
            wire_ = {Marker, CommandStart};
            state_ = State::Body;
        } else if (b != Marker) {
            state_ = State::Outside;
        }
        return std::nullopt;
    case State::Body:
        wire_.push_back(b);
        // An AA is not stored yet, because the byte after it decides whether it is a marker or an
        // escape.
        if (b == Marker) {
            state_ = State::BodyAfterMarker;
            return std::nullopt;
        }
        break;
    case State::BodyAfterMarker:
        wire_.push_back(b);
        // AA 01 inside a frame drops the partial body and starts over.
        if (b == CommandStart) {
            body_.clear();
            wire_ = {Marker, CommandStart};
            state_ = State::Body;
            return std::nullopt;
        }
        if (b == End) {
            state_ = State::Outside;
            if (body_.empty())
                return std::nullopt;
            ReceivedCommand cmd;
            cmd.wire = std::move(wire_);
            wire_.clear();
            // A body needs address, letter and sum to be checked. For example, 30 41 71 is valid
            // with empty data, since 0x30+0x41=0x71. A shorter body comes back invalid with empty
            // data.
            if (body_.size() >= 3) {
                const uint8_t sum = body_.back();
                body_.pop_back();
                cmd.valid = Sum8(body_) == sum;
                cmd.address = body_[0];
                cmd.letter = body_[1];
                cmd.data.assign(body_.begin() + 2, body_.end());
            } else {
                cmd.address = body_[0];
                cmd.letter = body_.size() > 1 ? body_[1] : 0;
            }
            body_.clear();
            return cmd;
        }
        // The pair's second byte is dropped and the state stays after-marker. The next 01 or 02
        // then acts as if it followed an AA, and a further AA becomes an escaped body byte.
        if (b != Marker)
            return std::nullopt;  // a stray pair: stay until the next marker
        // AA AA stands for one AA body byte, which falls through to the length check below.
        state_ = State::Body;
        break;
    }
    // The check runs before the push, so the body holds at most 4097 bytes. The byte after that
    // throws the whole frame away.
    if (body_.size() == MaxBody) {
        body_.clear();
        wire_.clear();
        state_ = State::Outside;
        return std::nullopt;
    }
    body_.push_back(b);
    return std::nullopt;
}

// The sum is modulo 256: 0xFF+0x02 gives 0x01.
uint8_t Sum8(const Bytes& bytes)
{
    uint8_t sum = 0;
    for (uint8_t b : bytes)
        sum = static_cast<uint8_t>(sum + b);
    return sum;
}

Bytes FrameReply(const Bytes& body, uint8_t sumXor)
{
    Bytes out{Marker, ReplyStart};
    for (uint8_t b : body)
        PutEscaped(out, b);
    // The sum is escaped like the body. A sumXor of 0x01 flips its low bit, so 0x71 goes out as
    // 0x70.
    PutEscaped(out, static_cast<uint8_t>(Sum8(body) ^ sumXor));
    out.push_back(Marker);
    out.push_back(End);
    return out;
}

Bytes ReplyDatagram(const Bytes& body, DatagramForm form)
{
    Bytes d;
    d.reserve(body.size() + 3);
    // Datagrams carry no AA markers and no escaping. The bare form ends right after the body.
    d.push_back(0x03);
    d.insert(d.end(), body.begin(), body.end());
    if (form == DatagramForm::Summed) {
        d.push_back(Sum8(body));
        d.push_back(0x02);
    }
    return d;
}

Bytes FrameCommand(uint8_t letter, const Bytes& data, uint8_t address)
{
    Bytes body;
    body.reserve(2 + data.size());
    body.push_back(address);
    body.push_back(letter);
    for (uint8_t b : data)
        body.push_back(b);
    Bytes out{Marker, CommandStart};
    for (uint8_t b : body)
        PutEscaped(out, b);
    PutEscaped(out, Sum8(body));
    out.push_back(Marker);
    out.push_back(End);
    return out;
}

// Every month counts 31 days and every year 12 of them (32140800 = 12*31*86400). For example,
// 2001-01-01 00:00:00 gives 32140800, and 2000-02-01 gives 2678400.
uint32_t PanelTimeOf(int year, int month, int day, int hour, int minute, int second)
{
    return static_cast<uint32_t>(year - 2000) * 32140800u + static_cast<uint32_t>(month - 1) * 2678400u +
           static_cast<uint32_t>(day - 1) * 86400u + static_cast<uint32_t>(hour) * 3600u +
           static_cast<uint32_t>(minute) * 60u + static_cast<uint32_t>(second);
}

Bytes StatusBody(const PanelModel& m)
{
    namespace st = kelvora::status;
    // Fields the model does not cover stay 0.
    Bytes b(st::kLength, 0);
    b[0] = m.address;
    b[1] = 'A';
    Put48(b, st::MasterId, m.masterId);
    Put16(b, st::RingStart, m.ringStart);
    Put16(b, st::RingEnd, m.ringEnd);
    Put16(b, st::RingCapacity, m.ringCapacity);
    // Measurement i sits at MasterMeasurements + 2*i, in the model's array order.
    for (std::size_t i = 0; i < m.measurements.size(); ++i)
        Put16(b, st::MasterMeasurements + 2 * i, m.measurements[i]);
    b[st::LineStateA] = m.lineA;
    b[st::LineStateB] = m.lineB;
    b[st::LineStateC] = m.lineC;
    b[st::SlavePresent] = m.slavePresent;
    Put32(b, st::MasterLed0, m.led0);
    Put32(b, st::MasterLed1, m.led1);
    Put16(b, st::Relays, m.relays);
    b[st::SystemState] = m.systemState;
    b[st::BatteryState] = m.batteryState;
    b[st::Valve1State] = m.valve1State;
    b[st::AcousticState] = m.acousticState;
    b[st::OperationState] = m.operationState;
    Put16(b, st::ExtinguishingTime, m.extinguishingTime);
    for (int k = 1; k <= st::kSlaveCount; ++k) {
        // Slave k is taken from slaves[k-1] and written at SlaveBase(k).
        const SlaveModel& s = m.slaves[static_cast<std::size_t>(k - 1)];
        const std::size_t base = st::SlaveBase(k);
        Put48(b, base + st::SlaveId, s.id);
        for (std::size_t i = 0; i < s.measurements.size(); ++i)
            Put16(b, base + st::SlaveMeasurements + 2 * i, s.measurements[i]);
        b[base + st::SlaveMeasurementCount] = s.measurementCount;
        b[base + st::SlaveLineStateA] = s.lineA;
        b[base + st::SlaveLineStateB] = s.lineB;
        b[base + st::SlaveLineStateC] = s.lineC;
        Put32(b, base + st::SlaveLed0, s.led0);
        Put32(b, base + st::SlaveLed1, s.led1);
        b[base + st::SlaveRelays] = s.relays;
        b[base + st::SlaveBatteryState] = s.batteryState;
        b[base + st::SlaveValveState] = s.valveState;
    }
    return b;
}

Bytes EventBody(const PanelModel& m, uint16_t index, const PanelEvent& e)
{
    // Layout: address, 'G', index at 2-3, panel id at 4-9, code at 10, device/loop at 11, time at
    // 12-15.
    Bytes b(16, 0);
    b[0] = m.address;
    b[1] = 'G';
    Put16(b, 2, index);
    Put48(b, 4, e.panelId);
    b[10] = e.code;
    // device 2 and loop 3 give 0x23. Device bits above the low four are lost in the cast, and loop
    // is masked to its low nibble.
    b[11] = static_cast<uint8_t>((e.device << 4) | (e.loop & 0x0F));
    Put32(b, 12, e.time);
    return b;
}

Bytes RingEndBody(const PanelModel& m)
{
    Bytes b(6, 0);
    b[0] = m.address;
    b[1] = 'U';
    // The ring start and end are each written as 16-bit little-endian.
    Put16(b, 2, m.ringStart);
    Put16(b, 4, m.ringEnd);
    return b;
}

Bytes VersionBody(const PanelModel& m)
{
    constexpr std::size_t Field = 128;
    Bytes b(2 + Field, 0);
    b[0] = m.address;
    b[1] = 'V';
    // Text past 128 characters is cut off. A shorter text is followed by zeros, so "FakePanel 1.0"
    // fills bytes 2 to 14 and the rest stays 0.
    const std::size_t n = std::min(m.version.size(), Field);
    for (std::size_t i = 0; i < n; ++i)
        b[2 + i] = static_cast<uint8_t>(m.version[i]);
    return b;
}

} // namespace testsupport
