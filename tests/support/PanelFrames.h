#pragma once
// The panel's side of the serial command link, written apart from the
// console's own link code so that each checks the other: the command-frame
// reader, the reply framing and the reply records built from a small model
// of a panel.
//
// Command frame: AA 01, body, AA 02; reply frame: AA 03, body, AA 02.  The
// body is address, letter, data and an 8-bit sum of the bytes before it;
// inside the markers an AA body byte travels as AA AA.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace testsupport {

using Bytes = std::vector<uint8_t>;

// One complete command frame as the panel read it.
struct ReceivedCommand {
    uint8_t address = 0;
    uint8_t letter = 0;
    Bytes data;          // the data bytes, sum not included
    bool valid = false;  // at least address, letter and sum, and the sum matches
    Bytes wire;          // the frame's bytes as they came, AA 01 to AA 02
    uint32_t tick = 0;   // arrival, from the panel's clock
    platform::DateTime at;
};

// Reads command frames byte by byte.  AA 01 inside a frame starts it again; an
// AA followed by anything but 01, 02 or AA is dropped with the bytes after it
// up to the next marker; a body longer than 4097 bytes is thrown away.  Empty
// frames (AA 01 AA 02) are ignored; every other complete frame is returned,
// valid or not.
class CommandReader {
public:
    static constexpr std::size_t MaxBody = 4097;

    std::optional<ReceivedCommand> Feed(uint8_t b);

private:
    enum class State { Outside, AfterMarker, Body, BodyAfterMarker };
    State state_ = State::Outside;
    Bytes body_;
    Bytes wire_;
};

// AA 03, the escaped body and its sum, AA 02.  sumXor != 0 corrupts the sum.
Bytes FrameReply(const Bytes& body, uint8_t sumXor = 0);
// The panel's datagram forms of a reply: a start byte and the body (bare), or
// the same followed by the body's sum and an end byte (summed).  A panel may
// send either.
enum class DatagramForm { Bare, Summed };
Bytes ReplyDatagram(const Bytes& body, DatagramForm form = DatagramForm::Summed);
// The 8-bit sum of the bytes.
uint8_t Sum8(const Bytes& bytes);
// The frame the console sends for a command (AA 01 ... AA 02), for tests that
// play the console.
Bytes FrameCommand(uint8_t letter, const Bytes& data, uint8_t address = 0x30);

// Seconds since 2000-01-01 on the panel's calendar of 31-day months.
uint32_t PanelTimeOf(int year, int month, int day, int hour, int minute, int second);

struct SlaveModel {
    uint64_t id = 0;                    // 48 bits
    std::array<uint16_t, 15> measurements{};
    uint8_t measurementCount = 0;
    uint8_t lineA = 0, lineB = 0, lineC = 0;
    uint32_t led0 = 0, led1 = 0;
    uint8_t relays = 0;                 // bit 4 failure, bit 7 valve
    uint8_t batteryState = 0, valveState = 0;
};

// What the status record reports.  Measurements in the record's order: VA, IA,
// VB, IB, VC, IC, VNet, VDet, VBat, VHas1, VSir, TE, TI, TB, P.
struct PanelModel {
    uint8_t address = 0x30;             // address byte of every reply
    uint64_t masterId = 0x0123456789ABull;
    uint16_t ringStart = 0, ringEnd = 0, ringCapacity = 256;
    std::array<uint16_t, 15> measurements{};
    uint8_t lineA = 0, lineB = 0, lineC = 0;
    uint8_t slavePresent = 0;           // bit k-1 for slave k
    uint32_t led0 = 0, led1 = 0;
    uint16_t relays = 0;
    uint8_t systemState = 0, batteryState = 0, valve1State = 0, acousticState = 0,
            operationState = 0;
    uint16_t extinguishingTime = 0;     // tenths of a second
    std::array<SlaveModel, 4> slaves{};
    // Reply 'V': up to 127 characters and a 0; a text of 128 or more fills the
    // field without a 0 (a reply the console must discard).
    std::string version = "FakePanel 1.0";
};

struct PanelEvent {
    uint64_t panelId = 0x0123456789ABull;
    uint8_t code = 0;
    uint8_t device = 0, loop = 0;       // nibbles of byte 11
    uint32_t time = 0;                  // PanelTimeOf
};

// Reply bodies (address, letter, payload; no sum).
Bytes StatusBody(const PanelModel& model);                          // 'A', 285 bytes
Bytes EventBody(const PanelModel& model, uint16_t index, const PanelEvent& event);  // 'G', 16
Bytes RingEndBody(const PanelModel& model);                         // 'U', 6
Bytes VersionBody(const PanelModel& model);                         // 'V', 130

} // namespace testsupport
