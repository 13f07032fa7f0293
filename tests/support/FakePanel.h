#pragma once
// A fake master panel on a pseudo-terminal, for tests that run the console's
// serial path for real.
//
// The panel holds the master side of the pty; the console (or a test) opens
// SlavePath() as its serial port.  The slave side is put in raw mode and kept
// open by the panel itself, so every byte passes unchanged in both directions
// and the master never reads a hang-up while no port is open.  Bytes sent
// while no port is open wait in the pty for the next one to read them.
//
// Threading: the panel runs on a thread of its own from construction to
// destruction, so a test's event loop (or a console in another process) is
// free while it answers.  All members may be called from any thread.  The
// hooks run on the panel's thread.
//
// Answers: 'A' the status record of Model(); 'G' the record at the asked
// index of the event ring (an index beyond the ring gives a record of that
// index with all fields 0); 'U' the ring end; 'V' the version text.  'S', 'T',
// any other letter and every invalid frame are recorded and not answered.  A
// 'G' whose data is not exactly two bytes is not answered.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "tests/support/PanelFrames.h"

namespace testsupport {

// What the panel is about to send for a command; a hook may change it.
struct Reply {
    Bytes body;                          // address, letter, payload; the sum is added on framing
    bool drop = false;                   // send nothing
    std::chrono::milliseconds delay{0};  // send this long after the command arrived
    uint8_t sumXor = 0;                  // nonzero: the sum goes out wrong
    std::optional<Bytes> wire;           // sent as it is instead of the framed body
};

class FakePanel {
public:
    using ReplyHook = std::function<void(const ReceivedCommand&, Reply&)>;

    // Opens the pty and starts the panel's thread; raises platform::Exception
    // when no pty can be had.
    explicit FakePanel(platform::Clock& clock, PanelModel model = {});
    ~FakePanel();
    FakePanel(const FakePanel&) = delete;
    FakePanel& operator=(const FakePanel&) = delete;

    // The device path the console opens as its serial port.
    const std::string& SlavePath() const { return slavePath_; }

    PanelModel Model() const;
    void SetModel(const PanelModel& model);
    // Writes the event at the ring end and moves the end on (wrapping at the
    // capacity); a full ring moves its start on too.
    void AddEvent(const PanelEvent& event);
    // Puts an event at a ring position without moving start or end.
    void SetEvent(uint16_t index, const PanelEvent& event);

    void SetReplyHook(ReplyHook hook);

    // Every complete command frame so far, in arrival order.
    std::vector<ReceivedCommand> Commands() const;
    std::size_t CommandCount() const;
    // Blocks until at least n commands have arrived or the timeout ends; true
    // when they have.  With the console in the same thread, run its event loop
    // and look at CommandCount() instead.
    bool WaitForCommands(std::size_t n, std::chrono::milliseconds timeout) const;
    void ClearCommands();

    // Bytes for the console that no command asked for (unsolicited replies,
    // noise, frames split by the test).
    void SendRaw(const Bytes& bytes);

private:
    struct Pending {
        std::chrono::steady_clock::time_point due;
        Bytes bytes;
    };

    void Run();
    void Handle(ReceivedCommand cmd);
    std::optional<Reply> Answer(const ReceivedCommand& cmd);
    void Wake();
    void FlushDue();

    platform::Clock& clock_;
    int master_ = -1;
    int slave_ = -1;
    int wake_[2] = {-1, -1};
    std::string slavePath_;

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    PanelModel model_;
    std::map<uint16_t, PanelEvent> ring_;
    ReplyHook hook_;
    std::vector<ReceivedCommand> commands_;
    std::vector<Pending> pending_;  // replies waiting for their time
    Bytes output_;                  // bytes due, not yet taken by the pty
    bool stop_ = false;

    CommandReader reader_;  // panel thread only
    std::thread thread_;
};

} // namespace testsupport
