/*
 * Builds and fills the console's status pages. The constructor lays out the master page and the
 * four slave pages from the row tables of StatusTables, then the chart, storing each control by
 * table row and page so the Show methods can find it again. Every Show method walks one table,
 * skips the pages where a row has no control, and reads that row's field from the status reply: at
 * the master offset on page 0, or inside the slave's block on pages 1 to 4.
 */
#include "console/StatusPages.h"

#include <QLayout>
#include <QVBoxLayout>
#include <string>

#include "console/Lamps.h"
#include "platform/Exception.h"
#include "platform/TimeSeparator.h"

namespace kelvora {

namespace {

// The bottom axis' labels: time over date, with the user's time separator.
QString ChartDateTimeFormat()
{
    // The separator goes between the time fields as a literal; a letter would be read by the
    // format as a field of its own, so it is wrapped in single quotes, as is a quote character.
    // With ':' the result is "hh:mm:ss" over "dd.MM.yy".
    const char sep = platform::SystemTimeSeparator();
    QString s = QString(QLatin1Char(sep));
    if (QChar(QLatin1Char(sep)).isLetter() || sep == '\'')
        s = QStringLiteral("'") + s + QStringLiteral("'");
    return QStringLiteral("hh") + s + QStringLiteral("mm") + s + QStringLiteral("ss\ndd.MM.yy");
}

} // namespace

StatusPages::StatusPages(QWidget* master, QWidget* chartSheet, const std::array<QWidget*, 4>& slaves,
                         platform::ComponentList& components, platform::Application* app)
    : edits_(kEditRows.size()), displays_(kDisplayRows.size()), radios_(kRadioRows.size()), relays_(kRelayRows.size())
{
    // Each slave sheet must be a TTabSheet because ShowSlavePages shows and hides their tabs; all
    // these checks run before any control is created.
    if (master == nullptr || chartSheet == nullptr)
        throw platform::Exception("StatusPages: the master and chart pages are required");
    std::array<QWidget*, kStatusPages> sheets = {master, slaves[0], slaves[1], slaves[2], slaves[3]};
    for (std::size_t k = 0; k < 4; ++k) {
        slaveSheets_[k] = qobject_cast<platform::TTabSheet*>(slaves[k]);
        if (slaveSheets_[k] == nullptr)
            throw platform::Exception("StatusPages: slave page " + std::to_string(k + 1) + " is no tab sheet");
    }
    // Pages are built in order, master first and slaves 1 to 4 after it, then the chart, which is
    // the order their controls reach the component list.
    for (int page = 0; page < kStatusPages; ++page)
        BuildPage(page, *sheets[static_cast<std::size_t>(page)], components, app);
    BuildChart(*chartSheet, components);
}

void StatusPages::BuildPage(int page, QWidget& sheet, platform::ComponentList& components, platform::Application* app)
{
    const std::size_t p = static_cast<std::size_t>(page);
    const bool slave = page > 0;
    // Each new control is added to the component list at once and handed back, so the list
    // receives controls in creation order.
    auto own = [&components](auto* c) {
        components.Add(c);
        return c;
    };
    auto label = [&](const std::string& name, const char* caption, int left, int top, bool hidden) {
        auto* l = own(new platform::TLabel(&sheet, name.c_str(), caption, left, top));
        if (hidden)
            l->setVisible(false);
    };

    for (std::size_t i = 0; i < kEditRows.size(); ++i) {
        const EditRow& row = kEditRows[i];
        const char* name = row.names[p];
        if (name == nullptr)
            continue;
        const Geometry& g = row.geometry;
        // Each edit gets a label named "Label" plus the edit's name, at the row's label column and
        // 3 pixels below the edit's top (number displays use 5).
        label(std::string("Label") + name, row.label, row.labelLeft, g.top + 3, false);
        auto* e = own(new platform::TEdit(&sheet, name, g.left, g.top, g.width, g.height));
        // Slave pages start with the row's slave text; the master page starts empty.
        e->SetText(slave ? row.slaveInitialText : "");
        edits_[i][p] = e;
    }

    for (const ColumnLabel& c : kLineColumns)
        label(std::string("LabelColumn") + c.caption + kPageSuffix[p], c.caption, c.left, c.top, false);

    for (std::size_t i = 0; i < kDisplayRows.size(); ++i) {
        const DisplayRow& row = kDisplayRows[i];
        const char* name = row.names[p];
        if (name == nullptr)
            continue;
        const Geometry& g = row.geometry;
        // A row marked hiddenOnSlaves is still built on slave pages, with its label, but left
        // invisible.
        const bool hidden = slave && row.hiddenOnSlaves;
        if (row.label != nullptr)
            label(std::string("Label") + name, row.label, row.labelLeft, g.top + 5, hidden);
        // The form's order: geometry, entry type (which resets the format),
        // then the format, then visibility.
        auto* d = own(new TNumberEdit(&sheet));
        d->setObjectName(QString::fromLatin1(name));
        d->setGeometry(g.left, g.top, g.width, g.height);
        d->SetEntryRequired(row.type);
        d->SetDisplayFormat(row.format);
        if (hidden)
            d->setVisible(false);
        // Without an app no handler is set, and the display keeps its own error reporting.
        if (app != nullptr)
            d->SetErrorHandler([app](const std::string& text) { app->ShowError(text); });
        displays_[i][p] = d;
    }

    for (std::size_t i = 0; i < kRadioRows.size(); ++i) {
        const RadioRow& row = kRadioRows[i];
        const char* name = row.names[p];
        if (name == nullptr)
            continue;
        const Geometry& g = row.geometry;
        auto* r = own(new platform::TRadioGroup(&sheet, name, row.caption, g.left, g.top, g.width, g.height, *row.items));
        if (slave && row.hiddenOnSlaves)
            r->setVisible(false);
        radios_[i][p] = r;
    }

    const Geometry& gg = kRelayGroupGeometry;
    const std::string groupName = std::string("GroupBoxRelay") + kPageSuffix[p];
    // The relay check boxes are children of the group box, so their row geometry is measured from
    // the group's corner, not the page's.
    auto* group = own(new platform::TGroupBox(&sheet, groupName.c_str(), kRelayGroupCaption, gg.left, gg.top,
                                              gg.width, gg.height));
    for (std::size_t i = 0; i < kRelayRows.size(); ++i) {
        const RelayRow& row = kRelayRows[i];
        const char* name = row.names[p];
        if (name == nullptr)
            continue;
        const Geometry& g = row.geometry;
        relays_[i][p] = own(new platform::TCheckBox(group, name, row.caption, g.left, g.top, g.width, g.height));
    }

    CreateLamps(sheet, page, components);
}

void StatusPages::BuildChart(QWidget& sheet, platform::ComponentList& components)
{
    chart_ = new platform::TChart(&sheet, "Chart1");
    // A sheet without a layout gets a margin-free vertical one so the chart fills it; a sheet that
    // already has one just receives the chart as another widget.
    if (sheet.layout() == nullptr) {
        auto* layout = new QVBoxLayout(&sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(chart_);
    } else {
        sheet.layout()->addWidget(chart_);
    }
    // Series2 is drawn in black: every point is added with the colour value
    // 0, which a line series with a colour per point draws its line in.
    chart_->AddSeries("Series1", Qt::red, true);
    chart_->AddSeries("Series2", Qt::black, true);
    // Series1() to Series3() read the series back by index 0 to 2, so these three calls must keep
    // this order.
    chart_->AddSeries("Series3", Qt::yellow, false);
    chart_->SetBottomDateTime(ChartDateTimeFormat());
    chart_->SetLeftAxisFixed(kChartLeftMin, kChartLeftMax, kChartLeftAxisFormat);
    chart_->SetRightAxisFixed(kChartRightMin, kChartRightMax);
    components.Add(chart_);
}

std::size_t StatusPages::Offset(int page, int masterOffset, int slaveOffset)
{
    // Page 0 reads the master's own offset; page k reads the slave block at 65 + 55·(k−1) plus the
    // row's slave offset, e.g. slave offset 6 on page 2 gives 65 + 55 + 6 = 126. An offset of -1
    // belongs only to pages without a control, which the callers skip before reaching here.
    if (page == 0)
        return static_cast<std::size_t>(masterOffset);
    return status::SlaveBase(page) + static_cast<std::size_t>(slaveOffset);
}

void StatusPages::ShowIdTexts(const StatusReply& r)
{
    for (std::size_t i = 0; i < kEditRows.size(); ++i) {
        const EditRow& row = kEditRows[i];
        if (row.kind != EditRow::IdText)
            continue;
        // Only ID rows are written here; the ring rows, also edits, are filled by ShowRingEdits.
        for (int page = 0; page < kStatusPages; ++page)
            if (platform::TEdit* e = Edit(i, page))
                e->SetText(r.IdText(Offset(page, row.masterOffset, row.slaveOffset)));
    }
}

void StatusPages::ShowRingEdits(const StatusReply& r)
{
    for (std::size_t i = 0; i < kEditRows.size(); ++i) {
        const EditRow& row = kEditRows[i];
        if (row.kind != EditRow::Decimal16)
            continue;
        // Each ring field is a 16-bit little-endian number shown in decimal.
        for (int page = 0; page < kStatusPages; ++page)
            if (platform::TEdit* e = Edit(i, page))
                e->SetText(std::to_string(r.U16(Offset(page, row.masterOffset, row.slaveOffset))));
    }
}

void StatusPages::FillDisplays(const StatusReply& r, bool extinguishingTime)
{
    for (std::size_t i = 0; i < kDisplayRows.size(); ++i) {
        const DisplayRow& row = kDisplayRows[i];
        // One table serves both callers: ShowNumbers takes every row but the extinguishing time,
        // ShowExtinguishingTime only that row.
        if (row.extinguishingTime != extinguishingTime)
            continue;
        for (int page = 0; page < kStatusPages; ++page) {
            TNumberEdit* d = Display(i, page);
            if (d == nullptr)
                continue;
            const std::size_t off = Offset(page, row.masterOffset, row.slaveOffset);
            // The raw field, one byte or a 16-bit word, is scaled by the row's divisor: a word of
            // 12345 with divisor 1000 shows 12.345, a byte of 7 with divisor 1 shows 7.
            const unsigned raw = row.oneByte ? r.U8(off) : r.U16(off);
            d->SetValue(static_cast<long double>(raw) / row.divisor);
        }
    }
}

void StatusPages::ShowNumbers(const StatusReply& r) { FillDisplays(r, false); }

void StatusPages::ShowExtinguishingTime(const StatusReply& r) { FillDisplays(r, true); }

void StatusPages::AddChartPoints(const StatusReply& r, const platform::DateTime& now)
{
    // All three series share now as their x value, and each reading is a 16-bit field divided by
    // 1000, so 13800 plots as 13.8.
    const double x = platform::TChart::DateTimeKey(now);
    Series1().AddXY(x, r.U16(kChartMainsOffset) / 1000.0);
    Series2().AddXY(x, r.U16(kChartBatteryOffset) / 1000.0);
    Series3().AddXY(x, r.U16(kChartLineSupplyOffset) / 1000.0);
}

void StatusPages::ShowRadioGroups(const StatusReply& r)
{
    for (std::size_t i = 0; i < kRadioRows.size(); ++i) {
        const RadioRow& row = kRadioRows[i];
        for (int page = 0; page < kStatusPages; ++page)
            if (platform::TRadioGroup* g = RadioGroup(i, page))
                g->SetItemIndex(r.U8(Offset(page, row.masterOffset, row.slaveOffset)));
    }
}

void StatusPages::ShowRelays(const StatusReply& r)
{
    const unsigned masterWord = r.U16(status::Relays);
    for (std::size_t i = 0; i < kRelayRows.size(); ++i) {
        const RelayRow& row = kRelayRows[i];
        for (int page = 0; page < kStatusPages; ++page) {
            platform::TCheckBox* c = Relay(i, page);
            if (c == nullptr)
                continue;
            // The master's relays are a 16-bit word at status::Relays; each slave's are one byte
            // in its own block. With a master word of 0x0090, the rows with master bits 4 and 7
            // are checked and the rest cleared.
            const unsigned bits = page == 0 ? masterWord : r.U8(status::SlaveBase(page) + status::SlaveRelays);
            const int bit = page == 0 ? row.masterBit : row.slaveBit;
            c->SetChecked(((bits >> bit) & 1u) != 0);
        }
    }
}

void StatusPages::ShowSlavePages(const StatusReply& r)
{
    const unsigned present = r.U8(status::SlavePresent);
    const uint32_t blink = r.U32(status::MasterLed1);
    for (int k = 1; k <= 4; ++k) {
        // While the master's lamp for slave k's fault blinks, its page is hidden.
        const bool visible = ((present >> (k - 1)) & 1u) != 0 && ((blink >> (23 - k)) & 1u) == 0;
        platform::TTabSheet* sheet = SlaveSheet(k);
        // The tab is touched only when its visibility changes, so repeated status replies cause no
        // needless updates.
        if (sheet->TabVisible() != visible)
            sheet->SetTabVisible(visible);
    }
}

} // namespace kelvora
