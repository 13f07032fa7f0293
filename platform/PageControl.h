#pragma once
// A page control with tab sheets.  A sheet is created on its page control and
// added as the next page; its tab can be hidden and shown again (TabVisible)
// without losing its place in the tab order.
#include <QTabWidget>
#include <QWidget>
#include <string>

namespace platform {

class TTabSheet;

class TPageControl : public QTabWidget {
    Q_OBJECT
public:
    TPageControl(QWidget* parent, const char* name, int left, int top, int width, int height);

    TTabSheet* ActivePage() const;
    void SetActivePage(TTabSheet* page);
    int PageCount() const { return count(); }
    TTabSheet* Page(int index) const;
};

class TTabSheet : public QWidget {
    Q_OBJECT
public:
    TTabSheet(TPageControl& pageControl, const char* name, const std::string& caption);

    TPageControl& PageControl() const { return pageControl_; }
    int PageIndex() const;
    std::string Caption() const;
    bool TabVisible() const;
    void SetTabVisible(bool visible);

private:
    TPageControl& pageControl_;
};

} // namespace platform
