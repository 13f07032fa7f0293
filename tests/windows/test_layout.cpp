// Both windows at the form font, page by page: every label, radio item,
// check box, button and group caption shows its whole text inside its own
// rectangle (the font's metrics against the geometry, the style's indicator
// and margins counted), every control lies inside its parent (a group's
// items inside its frame and below its caption), and no control overlaps a
// sibling.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <memory>
#include <string>
#include <vector>

#include "console/UServisMorv.h"
#include "ipconfig/UServisMorv.h"
#include "tests/platform/QtTestApp.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TempFolder.h"

namespace {

// A control's name; a group's unnamed item by its group and its text.
std::string Name(const QWidget* w)
{
    if (!w->objectName().isEmpty())
        return w->objectName().toStdString();
    const QString text = w->property("text").toString();
    return (w->parentWidget() ? Name(w->parentWidget()) : std::string()) + "[" + text.toStdString() + "]";
}

std::string Describe(const QRect& r)
{
    return "(" + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height()) + ")";
}

// The controls the windows place: direct children that are not the
// toolkit's own parts, shown when their page is.
std::vector<QWidget*> Controls(QWidget* parent)
{
    std::vector<QWidget*> out;
    for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        if (w->isVisibleTo(parent))
            out.push_back(w);
    }
    return out;
}

// Containers whose children are controls placed by the window.
bool HoldsControls(const QWidget* w)
{
    return qobject_cast<const QGroupBox*>(w) != nullptr || qobject_cast<const platform::TPanel*>(w) != nullptr ||
           qobject_cast<const platform::TTabSheet*>(w) != nullptr;
}

QStyleOptionGroupBox GroupOption(const QGroupBox& g)
{
    QStyleOptionGroupBox opt;
    opt.initFrom(&g);
    opt.text = g.title();
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.textAlignment = g.alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame;
    if (!g.title().isEmpty())
        opt.subControls |= QStyle::SC_GroupBoxLabel;
    return opt;
}

// Where the control draws its text, and the text; an empty text for
// controls that show none of their own.
struct TextPlace {
    QString text;
    QRect rect;
};

TextPlace PlaceOfText(QWidget& w)
{
    QStyle* style = w.style();
    if (auto* l = qobject_cast<QLabel*>(&w))
        return {l->text(), l->contentsRect()};
    if (auto* b = qobject_cast<QAbstractButton*>(&w)) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        QStyle::SubElement element = QStyle::SE_PushButtonContents;
        if (qobject_cast<QCheckBox*>(b))
            element = QStyle::SE_CheckBoxContents;
        else if (qobject_cast<QRadioButton*>(b))
            element = QStyle::SE_RadioButtonContents;
        else if (auto* p = qobject_cast<QPushButton*>(b); p && p->autoDefault())
            opt.features |= QStyleOptionButton::AutoDefaultButton;
        return {b->text(), style->subElementRect(element, &opt, b)};
    }
    if (auto* g = qobject_cast<QGroupBox*>(&w)) {
        const QStyleOptionGroupBox opt = GroupOption(*g);
        return {g->title(), style->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g)};
    }
    return {};
}

// The part of a parent its children may take: a group's inside of the
// frame below its caption, else the whole parent.
QRect RoomFor(QWidget& parent, QRect& caption)
{
    caption = QRect();
    auto* g = qobject_cast<QGroupBox*>(&parent);
    if (g == nullptr)
        return parent.rect();
    const QStyleOptionGroupBox opt = GroupOption(*g);
    if (!g->title().isEmpty())
        caption = parent.style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    return parent.style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxFrame, g).adjusted(1, 1, -1, -1);
}

void CheckLayout(QWidget& parent, std::vector<std::string>& faults)
{
    QRect caption;
    const QRect room = RoomFor(parent, caption);
    const std::vector<QWidget*> controls = Controls(&parent);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        QWidget& w = *controls[i];
        const QRect g = w.geometry();
        if (!room.contains(g))
            faults.push_back(Name(&w) + " " + Describe(g) + " is not inside " + Name(&parent) + " " + Describe(room));
        if (caption.isValid() && caption.intersects(g))
            faults.push_back(Name(&w) + " covers the caption of " + Name(&parent));
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            if (g.intersects(controls[j]->geometry()))
                faults.push_back(Name(&w) + " " + Describe(g) + " overlaps " + Name(controls[j]) + " " +
                                 Describe(controls[j]->geometry()));

        const TextPlace t = PlaceOfText(w);
        if (!t.text.isEmpty()) {
            const QFontMetrics fm(w.font());
            const int width = fm.horizontalAdvance(t.text);
            if (width > t.rect.width() || fm.height() > t.rect.height() || !w.rect().contains(t.rect))
                faults.push_back(Name(&w) + " cannot show \"" + t.text.toStdString() + "\" (" +
                                 std::to_string(width) + "x" + std::to_string(fm.height()) + ") in " +
                                 Describe(t.rect) + " of " + Describe(w.rect()));
        }
        if (HoldsControls(&w))
            CheckLayout(w, faults);
    }
}

struct Layout : ::testing::Test, qttest::AppFirst {
    testsupport::TempFolder folder;
    testsupport::FakeClock clock;
    platform::Application app;
    kelvora::Program consoleProgram{clock, folder.Dir()};
    kelvoraip::IpConfigProgram ipProgram{clock};
    std::unique_ptr<kelvora::TForm1> console;
    std::unique_ptr<kelvoraip::TForm1> ip;

    void SetUp() override
    {
        app.SetExeDir(folder.Dir());
        app.SetErrorBox([](const std::string&, const std::string&) {});  // COM5 is no port here
        console = std::make_unique<kelvora::TForm1>(app, consoleProgram);
        ip = std::make_unique<kelvoraip::TForm1>(app, ipProgram);
        console->show();
        ip->show();
        QCoreApplication::processEvents();
    }
};

struct PageRow {
    const char* window;   // "console" or "ip"
    const char* page;
};

TEST_F(Layout, EveryTextFitsItsControlAndNoControlOverlapsAnother)
{
    const PageRow pages[] = {
        {"console", "Master"},      {"console", "TabSheet2"},   {"console", "TabSheet3"},
        {"console", "TabSheetSl1"}, {"console", "TabSheetSl2"}, {"console", "TabSheetSl3"},
        {"console", "TabSheetSl4"}, {"ip", "Form1"},
    };
    for (const PageRow& row : pages) {
        QWidget* page = nullptr;
        if (std::string(row.window) == "ip") {
            page = ip.get();
        } else {
            auto* sheet = console->findChild<platform::TTabSheet*>(QString::fromLatin1(row.page));
            ASSERT_NE(sheet, nullptr) << row.page;
            console->PageControl1->SetActivePage(sheet);
            QCoreApplication::processEvents();
            page = sheet;
        }
        ASSERT_EQ(page->font().pixelSize(), platform::FormFont().pixelSize()) << row.page;
        std::vector<std::string> faults;
        CheckLayout(*page, faults);
        std::string text;
        for (const std::string& f : faults)
            text += "\n  " + f;
        EXPECT_TRUE(faults.empty()) << row.window << " page " << row.page << ":" << text;
    }
}

} // namespace
