#include "shared/ServisForm.h"

#include <QEvent>
#include <QMetaObject>
#include <QWindow>

namespace common {

ServisForm::ServisForm(platform::Application& app) : QWidget(nullptr), application_(app) {}

void ServisForm::FormCreate() { ZaznamFile.Open(application_.ExeDir() + kRecordFile); }

bool ServisForm::event(QEvent* e)
{
    // A close requested before the showing ran (a signal at start, say)
    // ends the window without it: nothing of the showing may run during or
    // after the close.
    if (e->type() == QEvent::Close && showing_ != Showing::Done)
        showing_ = Showing::Dropped;
    const bool handled = QWidget::event(e);
    if (e->type() == QEvent::Show && showing_ == Showing::NotShown) {
        showing_ = Showing::AwaitingPaint;
    } else if (e->type() == QEvent::Paint && showing_ == Showing::AwaitingPaint && windowHandle() != nullptr &&
               windowHandle()->isExposed()) {
        // A paint before the window is on the screen (a pending update) does
        // not count.  The rest of the window is painted and put on the screen
        // after this event; the showing follows once that is done.
        showing_ = Showing::Posted;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (showing_ != Showing::Posted)
                    return;
                platform::InvokeHandler(OnShow);
                showing_ = Showing::Done;
            },
            Qt::QueuedConnection);
    }
    return handled;
}

} // namespace common
