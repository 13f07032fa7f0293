#pragma once
// A repeating timer with the rules the windows rely on:
// - it runs only while enabled and its interval is above 0;
// - a new interval of an enabled timer starts the wait anew (setting the
//   interval it already has changes nothing);
// - enabling a disabled timer starts the wait; a disabled timer keeps its
//   interval;
// - an interval below 0 is taken as 0: the timer does not run.
// OnTimer runs on the GUI thread at every elapse, also inside nested message
// loops (error boxes, waits), so a handler that may block guards itself.
#include <QObject>
#include <QTimer>

#include "platform/Handler.h"

namespace platform {

class TTimer : public QObject {
    Q_OBJECT
public:
    explicit TTimer(QObject* parent, const char* name, int interval = 1000, bool enabled = true);

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    int Interval() const { return interval_; }
    void SetInterval(int interval);
    // Running: enabled with an interval above 0.
    bool Running() const { return timer_.isActive(); }

    Handler OnTimer;

private:
    void Update();

    QTimer timer_;
    int interval_;
    bool enabled_;
};

} // namespace platform
