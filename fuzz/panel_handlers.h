#pragma once
// The console's real reply handlers for a fuzz target, on a fresh command
// link and a settings file of its own for every input (removed after it): the status steps read
// every field, the registry writes the settings file, events and versions go
// to counting reports.  Commands the handlers send are counted, never sent.
// A recorder in front of them tells which ran and on what.
#include <cstddef>
#include <string>
#include <vector>

#include "console/ReplyHandlers.h"
#include "fuzz/reading_handlers.h"
#include "fuzz/scratch_file.h"
#include "platform/IniFile.h"

namespace fuzzsupport {

class CountingReports : public kelvora::ReplyReports {
public:
    std::size_t bytes = 0;
    std::size_t plainLines = 0;  // the version's line, or a record not awaited
    void RepUdalWriteLn(const std::string& line) override
    {
        bytes += line.size();
        ++plainLines;
    }
    bool RepUdalWriteLnDurably(const std::string& line) override
    {
        bytes += line.size();
        return true;
    }
    std::vector<std::string> RepUdalTakeNotices() override { return {}; }
    std::vector<std::string> RepDataTakeNotices() override { return {}; }
    void RepDataLog(const std::string& line) override { bytes += line.size(); }
};

class FixedClock : public platform::Clock {
public:
    platform::DateTime Now() override { return {2026, 12, 14, 9, 5, 3, 0}; }
    uint32_t TickCount() override { return 0; }
};

struct PanelHandlers {
    explicit PanelHandlers(const char* target) : settings(target), ini(settings.Path())
    {
        link.CommandUnitInitialization();
        registry.SetIniFile(&ini);
        link.SetReplyHandlers(&handlers);
    }
    PanelHandlers(const PanelHandlers&) = delete;
    PanelHandlers& operator=(const PanelHandlers&) = delete;

    // The registry never names a section it has not counted.
    bool RegistryConsistent() const
    {
        return !link.HasCurrentDevice || (link.CurrentDeviceNo >= 0 && link.CurrentDeviceNo < link.DeviceCount);
    }

    ScratchFile settings;
    platform::IniFile ini;
    NullHost host;
    kelvora::CommandLink link{host};
    kelvora::Registry registry{link};
    ReadingView view;
    CountingReports reports;
    FixedClock clock;
    kelvora::PanelReplyHandlers handlers{link, host, view, registry, reports, clock, ':'};
};

// Forwards to the real handlers, noting first which letters' handlers ran
// and whether the receive buffer held what it should when each started.
class DispatchRecorder : public kelvora::ReplyHandlers {
public:
    DispatchRecorder(kelvora::ReplyHandlers& real, const common::RxBuffer& rxBuf) : real_(real), rxBuf_(rxBuf) {}
    void Expect(const common::RxBuffer& expected)
    {
        expected_ = &expected;
        ran.clear();
        bufferRight = true;
    }
    void HandleReplyA() override { Note('A'); real_.HandleReplyA(); }
    void HandleReplyG() override { Note('G'); real_.HandleReplyG(); }
    void HandleReplyU() override { Note('U'); real_.HandleReplyU(); }
    void HandleReplyV() override { Note('V'); real_.HandleReplyV(); }

    std::string ran;
    bool bufferRight = true;

private:
    void Note(char letter)
    {
        ran += letter;
        bufferRight = bufferRight && rxBuf_ == *expected_;
    }
    kelvora::ReplyHandlers& real_;
    const common::RxBuffer& rxBuf_;
    const common::RxBuffer* expected_ = nullptr;
};


} // namespace fuzzsupport
