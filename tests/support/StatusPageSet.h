#pragma once
// The console window's page control with its seven pages and the status
// displays built on them as the window builds them, at the form font,
// without the rest of the window: for the display tests and benchmarks.
#include <array>

#include "console/StatusPages.h"
#include "platform/ComponentList.h"
#include "platform/Controls.h"
#include "platform/PageControl.h"

namespace testsupport {

// The page control first, at the form font, so every control built on it
// sizes itself to its text in that font.
struct FormFontPageControl {
    platform::TPageControl tabs{nullptr, "PageControl1", 0, 0, 1012, 619};
    FormFontPageControl() { tabs.setFont(platform::FormFont()); }
};

struct StatusPageSet : FormFontPageControl {
    platform::TTabSheet* master = new platform::TTabSheet(tabs, "Master", "Master");
    platform::TTabSheet* communication = new platform::TTabSheet(tabs, "TabSheet2", "Communication");
    platform::TTabSheet* chart = new platform::TTabSheet(tabs, "TabSheet3", "Chart");
    std::array<platform::TTabSheet*, 4> slaves = {new platform::TTabSheet(tabs, "TabSheetSl1", "Slave 1"),
                                                  new platform::TTabSheet(tabs, "TabSheetSl2", "Slave2"),
                                                  new platform::TTabSheet(tabs, "TabSheetSl3", "Slave3"),
                                                  new platform::TTabSheet(tabs, "TabSheetSl4", "Slave4")};
    platform::ComponentList components;
    kelvora::StatusPages pages{master, chart, {slaves[0], slaves[1], slaves[2], slaves[3]}, components};

    // Page 0 the master, 1..4 the slaves.
    QWidget* Sheet(int page) const { return page == 0 ? static_cast<QWidget*>(master) : slaves.at(std::size_t(page - 1)); }
    template <class T>
    T* Find(int page, const char* name) const
    {
        return Sheet(page)->findChild<T*>(QString::fromLatin1(name));
    }
};

} // namespace testsupport
