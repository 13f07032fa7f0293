#pragma once
// Fakes behind the reply handlers: a status view that records its steps,
// report writers that record their lines, and a writer of fields into a
// receive buffer.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/ReplyHandlers.h"
#include "console/StatusView.h"

namespace replyfakes {

// Little-endian fields into a receive buffer.
struct RxWriter {
    kelvora::RxBuffer& rx;
    RxWriter& U8(std::size_t off, uint8_t v)
    {
        rx.at(off) = v;
        return *this;
    }
    RxWriter& U16(std::size_t off, uint16_t v) { return U8(off, v & 0xFF).U8(off + 1, static_cast<uint8_t>(v >> 8)); }
    RxWriter& U32(std::size_t off, uint32_t v)
    {
        return U16(off, static_cast<uint16_t>(v & 0xFFFF)).U16(off + 2, static_cast<uint16_t>(v >> 16));
    }
    // 6 ID bytes from a 48-bit value, least significant first.
    RxWriter& Id(std::size_t off, uint64_t v)
    {
        for (std::size_t i = 0; i < 6; ++i)
            U8(off + i, static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
};

class RecordingView : public kelvora::StatusView {
public:
    std::vector<std::string> steps;
    std::string failAt;  // the step that raises
    std::function<void(const std::string&)> onStep;

    void ShowIdTexts(const kelvora::StatusReply&) override { Step("ShowIdTexts"); }
    void ShowNumbers(const kelvora::StatusReply&) override { Step("ShowNumbers"); }
    void AddChartPoints(const kelvora::StatusReply&, const platform::DateTime& now) override
    {
        chartTime = now;
        Step("AddChartPoints");
    }
    void ShowRadioGroups(const kelvora::StatusReply&) override { Step("ShowRadioGroups"); }
    void ShowExtinguishingTime(const kelvora::StatusReply&) override { Step("ShowExtinguishingTime"); }
    void ShowRelays(const kelvora::StatusReply&) override { Step("ShowRelays"); }
    void ShowSlavePages(const kelvora::StatusReply&) override { Step("ShowSlavePages"); }
    void ShowRingEdits(const kelvora::StatusReply&) override { Step("ShowRingEdits"); }

    platform::DateTime chartTime;

private:
    void Step(const std::string& name)
    {
        steps.push_back(name);
        if (onStep)
            onStep(name);
        if (name == failAt)
            throw platform::Exception("display failed: " + name);
    }
};

class RecordingReports : public kelvora::ReplyReports {
public:
    std::vector<std::string> udal, data;
    std::vector<std::string> durable;  // the lines of udal written durably
    bool failUdal = false, failData = false;
    bool unkept = false;   // durable lines are not kept
    std::vector<std::string> untold, untoldData;  // the reports' notices, handed out once
    void RepUdalWriteLn(const std::string& line) override
    {
        if (failUdal)
            throw platform::Exception("event report failed");
        udal.push_back(line);
    }
    bool RepUdalWriteLnDurably(const std::string& line) override
    {
        if (unkept)
            return false;
        RepUdalWriteLn(line);
        durable.push_back(line);
        return true;
    }
    std::vector<std::string> RepUdalTakeNotices() override { return std::exchange(untold, {}); }
    std::vector<std::string> RepDataTakeNotices() override { return std::exchange(untoldData, {}); }
    void RepDataLog(const std::string& line) override
    {
        if (failData)
            throw platform::Exception("data report failed");
        data.push_back(line);
    }
};

} // namespace replyfakes
