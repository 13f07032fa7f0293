// Linked into the test programs of the ThreadSanitizer run only.  Qt's
// painting spreads its work over Qt's global thread pool, whose threads
// pass the pool's queue among themselves under Qt's own lock: ThreadSanitizer
// cannot see that lock, and Debian's Qt leaves the frames of that work
// unnamed, so no suppression could name it.  With one pooled thread, kept
// for the whole run, that work stays in one thread's order; what the GUI
// thread hands to the pool is named in tools/tsan.supp.
#include <QThreadPool>

namespace {

const bool onePooledThread = [] {
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(1);
    pool->setExpiryTimeout(-1);
    return true;
}();

} // namespace
