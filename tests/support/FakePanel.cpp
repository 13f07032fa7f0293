/*
 * A fake panel on a pseudo-terminal: the master end, made nonblocking, is served by a worker
 * thread running Run, which polls it together with a wake pipe. Received bytes pass through
 * reader_; each finished command goes to Handle, which builds an answer through Answer from the
 * model and event ring, runs the reply hook outside the lock, queues the reply bytes in pending_
 * with a due time, records the command and wakes WaitForCommands. FlushDue moves due replies to
 * output_, which is written when the master is writable. mutex_ guards the model, ring, hook,
 * commands, pending_, output_ and stop_; Wake writes to the pipe so a waiting poll returns and
 * sees changes.
 */
#include "tests/support/FakePanel.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/Exception.h"

namespace testsupport {

namespace {

[[noreturn]] void Fail(const std::string& what)
{
    // errno is read here, so callers that close descriptors first put the saved value back before
    // calling.
    throw platform::Exception("fake panel: " + what + ": " + std::strerror(errno));
}

void SetNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        Fail("fcntl");
}

} // namespace

FakePanel::FakePanel(platform::Clock& clock, PanelModel model) : clock_(clock), model_(std::move(model))
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0)
        Fail("posix_openpt");
    char name[256];
    // grantpt and unlockpt must succeed before the slave end can be opened; ptsname_r gives its
    // path.
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
        const int err = errno;
        ::close(master_);
        errno = err;
        Fail("pty setup");
    }
    slavePath_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (slave_ < 0 || tcgetattr(slave_, &tio) != 0) {
        const int err = errno;
        ::close(master_);
        if (slave_ >= 0)
            ::close(slave_);
        errno = err;
        Fail("open " + slavePath_);
    }
    // Raw mode: no echo, line editing or translation, so bytes such as 0xAA or a carriage return
    // pass unchanged.
    cfmakeraw(&tio);
    // A read on the slave returns as soon as one byte is there, with no timer.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    // The pipe is nonblocking so Wake never blocks and draining stops when it is empty.
    if (tcsetattr(slave_, TCSANOW, &tio) != 0 || pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(master_);
        ::close(slave_);
        errno = err;
        Fail("raw mode");
    }
    SetNonBlocking(master_);
    // Started last, once every descriptor exists.
    thread_ = std::thread([this] { Run(); });
}

FakePanel::~FakePanel()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, then Wake, so a poll waiting with no timeout returns and Run sees
        // stop_.
        stop_ = true;
    }
    Wake();
    // Joined before the descriptors Run polls are closed.
    thread_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
    ::close(slave_);
    ::close(master_);
}

PanelModel FakePanel::Model() const
{
    std::lock_guard lock(mutex_);
    return model_;
}

void FakePanel::SetModel(const PanelModel& model)
{
    std::lock_guard lock(mutex_);
    model_ = model;
}

void FakePanel::AddEvent(const PanelEvent& event)
{
    std::lock_guard lock(mutex_);
    // Example, capacity 64: writing at 63 moves ringEnd to 0; if ringStart was 0 it moves to 1,
    // dropping the oldest event.
    ring_[model_.ringEnd] = event;
    const uint32_t capacity = model_.ringCapacity;
    const auto next = [capacity](uint16_t i) {
        return static_cast<uint16_t>(capacity == 0 ? 0 : (i + 1u) % capacity);
    };
    model_.ringEnd = next(model_.ringEnd);
    if (model_.ringEnd == model_.ringStart)
        model_.ringStart = next(model_.ringStart);
}

void FakePanel::SetEvent(uint16_t index, const PanelEvent& event)
{
    std::lock_guard lock(mutex_);
    // ringStart and ringEnd stay as they are.
    ring_[index] = event;
}

void FakePanel::SetReplyHook(ReplyHook hook)
{
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

std::vector<ReceivedCommand> FakePanel::Commands() const
{
    std::lock_guard lock(mutex_);
    return commands_;
}

std::size_t FakePanel::CommandCount() const
{
    std::lock_guard lock(mutex_);
    return commands_.size();
}

bool FakePanel::WaitForCommands(std::size_t n, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // The predicate also covers commands that arrived before the call.
    return arrived_.wait_for(lock, timeout, [&] { return commands_.size() >= n; });
}

void FakePanel::ClearCommands()
{
    std::lock_guard lock(mutex_);
    commands_.clear();
}

void FakePanel::SendRaw(const Bytes& bytes)
{
    {
        std::lock_guard lock(mutex_);
        pending_.push_back({std::chrono::steady_clock::now(), bytes});
    }
    // Run then recomputes its timeout and sends the bytes.
    Wake();
}

void FakePanel::Wake()
{
    const char c = 0;
    (void)!::write(wake_[1], &c, 1);
}

// Called with mutex_ held.
std::optional<Reply> FakePanel::Answer(const ReceivedCommand& cmd)
{
    // Invalid commands are still recorded by Handle but get no answer.
    if (!cmd.valid)
        return std::nullopt;
    Reply reply;
    switch (cmd.letter) {
    case 'A':
        reply.body = StatusBody(model_);
        break;
    case 'G': {
        if (cmd.data.size() != 2)
            return std::nullopt;
        // Little-endian: data {0x05, 0x01} gives index 0x0105, 261.
        const uint16_t index = static_cast<uint16_t>(cmd.data[0] | (cmd.data[1] << 8));
        const auto it = ring_.find(index);
        // An index never set is answered with an event whose panelId is 0.
        PanelEvent empty;
        empty.panelId = 0;
        reply.body = EventBody(model_, index, it != ring_.end() ? it->second : empty);
        break;
    }
    case 'U':
        reply.body = RingEndBody(model_);
        break;
    case 'V':
        reply.body = VersionBody(model_);
        break;
    default:
        return std::nullopt;
    }
    return reply;
}

void FakePanel::Handle(ReceivedCommand cmd)
{
    cmd.tick = clock_.TickCount();
    cmd.at = clock_.Now();
    const auto arrivedAt = std::chrono::steady_clock::now();
    ReplyHook hook;
    std::optional<Reply> reply;
    {
        std::lock_guard lock(mutex_);
        reply = Answer(cmd);
        // Copied under the lock so the call below uses one hook even if SetReplyHook runs
        // meanwhile.
        hook = hook_;
    }
    // The hook runs without the lock, so it may call the panel (SetModel, ...).
    if (reply && hook)
        hook(cmd, *reply);
    {
        std::lock_guard lock(mutex_);
        if (reply && !reply->drop)
            pending_.push_back(
                {arrivedAt + reply->delay, reply->wire ? *reply->wire : FrameReply(reply->body, reply->sumXor)});
        // Recorded after the reply is queued, so a test woken by WaitForCommands finds the reply
        // already pending.
        commands_.push_back(std::move(cmd));
    }
    arrived_.notify_all();
}

// Moves the replies whose time has come to the output, in order of time.
void FakePanel::FlushDue()
{
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    // Stable, so replies due at the same time keep their queue order.
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const Pending& a, const Pending& b) { return a.due < b.due; });
    auto it = pending_.begin();
    for (; it != pending_.end() && it->due <= now; ++it)
        output_.insert(output_.end(), it->bytes.begin(), it->bytes.end());
    pending_.erase(pending_.begin(), it);
}

void FakePanel::Run()
{
    uint8_t buf[4096];
    for (;;) {
        FlushDue();
        // With nothing pending, only input or Wake ends the poll.
        int timeout = -1;
        bool wantWrite = false;
        {
            std::lock_guard lock(mutex_);
            if (stop_)
                return;
            wantWrite = !output_.empty();
            if (!pending_.empty()) {
                const auto due = std::min_element(pending_.begin(), pending_.end(),
                                                  [](const Pending& a, const Pending& b) { return a.due < b.due; })
                                     ->due;
                // Rounded up so poll does not return before the due time: 2.3 ms left waits 3; an
                // overdue reply gives 0.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
                timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
            }
        }
        // POLLOUT only while output waits, so poll does not return at once on an idle writable
        // terminal.
        pollfd fds[2] = {{master_, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0},
                         {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, timeout) < 0) {
            if (errno == EINTR)
                continue;
            // Any other poll error ends the worker; the destructor's join still returns.
            return;
        }
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (::read(wake_[0], drain, sizeof drain) > 0) {
            }
        }
        if (fds[0].revents & POLLIN) {
            // On -1 or 0 the loop below does nothing.
            const ssize_t n = ::read(master_, buf, sizeof buf);
            for (ssize_t i = 0; i < n; ++i)
                if (auto cmd = reader_.Feed(buf[i]))
                    Handle(std::move(*cmd));
        }
        if (wantWrite && (fds[0].revents & POLLOUT)) {
            std::lock_guard lock(mutex_);
            // A partial write leaves the rest of output_ for the next pass.
            const ssize_t n = ::write(master_, output_.data(), output_.size());
            if (n > 0)
                output_.erase(output_.begin(), output_.begin() + n);
        }
    }
}

} // namespace testsupport
