#pragma once
// The window both programs build on.  Its creation handler opens the record
// file Zaznam.BIN in the program folder; its showing handler runs once, the
// first time the window is shown, from the message loop after the window's
// first paint, so that an error box of the showing opens over a drawn window
// and not over one that is not even on the screen yet.  A close requested
// before that drops the showing.
#include <QWidget>

#include "platform/Application.h"
#include "platform/Handler.h"
#include "platform/RecordFile.h"

namespace common {

class ServisForm : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kRecordFile = "/Zaznam.BIN";

    explicit ServisForm(platform::Application& app);

    // The creation handler (FormCreate) of both windows: Zaznam.BIN in the
    // program folder, opened after its last whole record, or created empty.
    // Raises when it can be neither.
    void FormCreate();
    platform::RecordFile ZaznamFile;

    // The showing handler (FormShow), bound by the window.
    platform::Handler OnShow;
    // The showing handler has run, to its end or to the step that failed.
    bool ShowingDone() const { return showing_ == Showing::Done; }

protected:
    bool event(QEvent* e) override;

private:
    enum class Showing { NotShown, AwaitingPaint, Posted, Done, Dropped };

    platform::Application& application_;
    Showing showing_ = Showing::NotShown;
};

} // namespace common
