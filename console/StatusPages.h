#pragma once
// The status displays of the console window: builds the controls of the
// master page and of the four slave pages from the tables of StatusTables in
// one loop, the chart on the chart page, and the lamps (Lamps.h) of every
// page; and shows every status reply in them (the display steps of the
// status reply handling).
#include <QWidget>
#include <array>
#include <vector>

#include "console/StatusTables.h"
#include "console/StatusView.h"
#include "console/numedit.h"
#include "platform/Application.h"
#include "platform/Chart.h"
#include "platform/ComponentList.h"
#include "platform/Controls.h"
#include "platform/PageControl.h"
#include "platform/RadioGroup.h"

namespace kelvora {

class StatusPages : public StatusView {
public:
    // master: the page "Master"; chartSheet: the page "Chart"; slaves: the
    // pages "Slave 1" to "Slave4", which must be platform::TTabSheet (their
    // tabs are shown and hidden).  Every control created is added to
    // components in creation order.  The number displays report their
    // conversion errors through app's error box (a message box when null).
    StatusPages(QWidget* master, QWidget* chartSheet, const std::array<QWidget*, 4>& slaves,
                platform::ComponentList& components, platform::Application* app = nullptr);

    void ShowIdTexts(const StatusReply& r) override;
    void ShowNumbers(const StatusReply& r) override;
    void AddChartPoints(const StatusReply& r, const platform::DateTime& now) override;
    void ShowRadioGroups(const StatusReply& r) override;
    void ShowExtinguishingTime(const StatusReply& r) override;
    void ShowRelays(const StatusReply& r) override;
    void ShowSlavePages(const StatusReply& r) override;
    void ShowRingEdits(const StatusReply& r) override;

    platform::TChart& Chart1() const { return *chart_; }
    platform::TChartSeries& Series1() const { return chart_->Series(0); }
    platform::TChartSeries& Series2() const { return chart_->Series(1); }
    platform::TChartSeries& Series3() const { return chart_->Series(2); }

    // The controls of page p (0 master, 1..4 slaves) by table row; nullptr
    // where the page has none.
    platform::TEdit* Edit(std::size_t row, int page) const { return At(edits_, row, page); }
    TNumberEdit* Display(std::size_t row, int page) const { return At(displays_, row, page); }
    platform::TRadioGroup* RadioGroup(std::size_t row, int page) const { return At(radios_, row, page); }
    platform::TCheckBox* Relay(std::size_t row, int page) const { return At(relays_, row, page); }
    platform::TTabSheet* SlaveSheet(int k) const { return slaveSheets_.at(static_cast<std::size_t>(k - 1)); }

private:
    template <class T>
    using PerPage = std::vector<std::array<T*, kStatusPages>>;
    template <class T>
    static T* At(const PerPage<T>& v, std::size_t row, int page)
    {
        return v.at(row).at(static_cast<std::size_t>(page));
    }

    void BuildPage(int page, QWidget& sheet, platform::ComponentList& components, platform::Application* app);
    void BuildChart(QWidget& sheet, platform::ComponentList& components);
    // The number displays of the table, either all but the extinguishing
    // time or that one alone.
    void FillDisplays(const StatusReply& r, bool extinguishingTime);
    // Offset of a field on page p: the master's own, or the slave block's.
    static std::size_t Offset(int page, int masterOffset, int slaveOffset);

    PerPage<platform::TEdit> edits_;
    PerPage<TNumberEdit> displays_;
    PerPage<platform::TRadioGroup> radios_;
    PerPage<platform::TCheckBox> relays_;
    std::array<platform::TTabSheet*, 4> slaveSheets_{};
    platform::TChart* chart_ = nullptr;
};

} // namespace kelvora
