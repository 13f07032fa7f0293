#include "platform/Timer.h"

namespace platform {

TTimer::TTimer(QObject* parent, const char* name, int interval, bool enabled)
    : QObject(parent), interval_(interval < 0 ? 0 : interval), enabled_(enabled)
{
    setObjectName(QString::fromLatin1(name));
    // Precise: a poll interval of 1000 ms should not drift by the 5 % a
    // coarse timer allows.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { InvokeHandler(OnTimer); });
    Update();
}

void TTimer::SetEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    Update();
}

void TTimer::SetInterval(int interval)
{
    if (interval < 0)
        interval = 0;
    if (interval == interval_)
        return;
    interval_ = interval;
    Update();
}

void TTimer::Update()
{
    timer_.stop();
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
}

} // namespace platform
