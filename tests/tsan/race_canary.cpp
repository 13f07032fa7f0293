// A deliberate data race for the ThreadSanitizer run to find: a worker
// thread counts datagrams without a lock while the GUI thread's poll tick
// copies the counter into a QByteArray, the way a careless receive path
// would hand its state over.  The copy is made inside Qt Core, so a
// suppression that ignores what Qt does on the project's behalf hides the
// race.  tools/tsan.sh runs this program and fails unless ThreadSanitizer
// reports the race with the frames named below.
#include <QByteArray>
#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <thread>

namespace {

std::uint32_t received = 0;
// Relaxed: tells the tick that the worker has written, and orders nothing,
// so the counter's write and read stay unordered for ThreadSanitizer.
std::atomic<bool> counted{false};

void CanaryWorkerCountsUnlocked()
{
    for (int i = 0; i < 100; ++i)
        ++received;
    counted.store(true, std::memory_order_relaxed);
}

QByteArray CanaryTickCopiesCounter()
{
    return QByteArray(reinterpret_cast<const char*>(&received), sizeof received);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::thread worker(CanaryWorkerCountsUnlocked);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &app, [&app] {
        if (!counted.load(std::memory_order_relaxed))
            return;
        CanaryTickCopiesCounter();
        app.quit();
    });
    tick.start(1);
    const int code = app.exec();
    worker.join();
    return code;
}
