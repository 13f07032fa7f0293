/*
 * Wraps a tab widget as a page control whose pages are tab sheets; each sheet adds itself as a tab
 * when constructed, and later looks up its own index on every call to answer caption and
 * visibility, so no position is stored.
 */
#include "platform/PageControl.h"

#include "platform/Controls.h"
#include "platform/Cp1250.h"

namespace platform {

TPageControl::TPageControl(QWidget* parent, const char* name, int left, int top, int width, int height)
    : QTabWidget(parent)
{
    PlaceControl(*this, name, left, top, width, height);
}

// qobject_cast gives null when there is no current page or it is not a TTabSheet.
TTabSheet* TPageControl::ActivePage() const { return qobject_cast<TTabSheet*>(currentWidget()); }
void TPageControl::SetActivePage(TTabSheet* page) { setCurrentWidget(page); }
TTabSheet* TPageControl::Page(int index) const { return qobject_cast<TTabSheet*>(widget(index)); }

TTabSheet::TTabSheet(TPageControl& pageControl, const char* name, const std::string& caption)
    : QWidget(&pageControl), pageControl_(pageControl)
{
    setObjectName(QString::fromLatin1(name));
    pageControl_.addTab(this, FromCp1250(caption));
}

int TTabSheet::PageIndex() const { return pageControl_.indexOf(this); }
std::string TTabSheet::Caption() const { return ToCp1250(pageControl_.tabText(PageIndex())); }
bool TTabSheet::TabVisible() const { return pageControl_.isTabVisible(PageIndex()); }
void TTabSheet::SetTabVisible(bool visible) { pageControl_.setTabVisible(PageIndex(), visible); }

} // namespace platform
