/*
 * Records the error boxes opened while a window is first shown, each tagged with the window's
 * paint count at that moment.
 */
#include "tests/support/ShowingBoxes.h"

#include <QEvent>

#include "tests/platform/QtTestApp.h"

namespace testsupport {

namespace {

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& w) { w.installEventFilter(this); }
    int Count() const { return count_; }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++count_;
        // Returning false only counts paints; the window still draws.
        return false;
    }

private:
    int count_ = 0;
};

} // namespace

std::vector<BoxSeen> ShowAndRecordBoxes(QWidget& window, platform::Application& app)
{
    const PaintCounter paints(window);
    std::vector<BoxSeen> seen;
    app.SetErrorBox([&](const std::string&, const std::string& text) { seen.push_back({text, paints.Count()}); });
    window.show();
    qttest::RunUntil([&] { return !seen.empty(); });
    // The recorder refers to locals of this function, so it is removed before they go.
    app.SetErrorBox({});
    return seen;
}

} // namespace testsupport
