#include "console/ReplyHandlers.h"

#include <algorithm>
#include <optional>

#include "console/DataLine.h"
#include "console/EventLine.h"
#include "console/PanelText.h"
#include "console/URepData.h"
#include "console/URepUdal.h"
#include "platform/Exception.h"

namespace kelvora {

void DailyReplyReports::RepUdalWriteLn(const std::string& line) { udal_.RepUdalWriteLn(line); }
bool DailyReplyReports::RepUdalWriteLnDurably(const std::string& line) { return udal_.RepUdalWriteLnDurably(line); }
void DailyReplyReports::RepDataLog(const std::string& line) { data_.RepDataLog(line); }
std::vector<std::string> DailyReplyReports::RepUdalTakeNotices() { return udal_.RepUdalTakeNotices(); }
std::vector<std::string> DailyReplyReports::RepDataTakeNotices() { return data_.RepDataTakeNotices(); }

PanelReplyHandlers::PanelReplyHandlers(CommandLink& link, CommandLinkHost& host, StatusView& view,
                                       Registry& registry, ReplyReports& reports, platform::Clock& clock,
                                       char timeSeparator)
    : link_(link), host_(host), view_(view), registry_(registry), reports_(reports), clock_(clock),
      timeSeparator_(timeSeparator)
{
}

template <typename Step> void PanelReplyHandlers::RunRegistryStep(Step step)
{
    // What follows a registry step rests on nothing of it but the event
    // request, which holds itself back while a registration waits.  Ending
    // the reply here would cost every status reply its data line for as long
    // as the settings file stays unwritable.
    try {
        step();
    } catch (const platform::Exception&) {
        Tell(registry_.TakeFailure());
    }
}

void PanelReplyHandlers::RequestEventIfBehind(uint16_t ringEnd)
{
    // While a panel waits for its registration, EventIndex is another's (or
    // none's) position: a record asked for now would be read twice or
    // stored as the other panel's.
    if (ringEnd == link_.EventIndex || registry_.RegistrationPending())
        return;
    const uint8_t index[2] = {static_cast<uint8_t>(link_.EventIndex & 0xFF), static_cast<uint8_t>(link_.EventIndex >> 8)};
    link_.SendCommand('G', index, 2);
}

void PanelReplyHandlers::HandleReplyA()
{
    namespace st = status;
    const StatusReply r(link_.RxBuf);

    view_.ShowIdTexts(r);
    view_.ShowNumbers(r);
    view_.AddChartPoints(r, clock_.Now());
    view_.ShowRadioGroups(r);
    view_.ShowExtinguishingTime(r);

    link_.LedMaster0 = r.U32(st::MasterLed0);
    link_.LedMaster1 = r.U32(st::MasterLed1);
    for (int k = 1; k <= st::kSlaveCount; ++k) {
        link_.LedSlave0.at(static_cast<std::size_t>(k)) = r.U32(st::SlaveBase(k) + st::SlaveLed0);
        link_.LedSlave1.at(static_cast<std::size_t>(k)) = r.U32(st::SlaveBase(k) + st::SlaveLed1);
    }

    view_.ShowRelays(r);
    view_.ShowSlavePages(r);
    link_.EventCapacity = r.U16(st::RingCapacity);
    RunRegistryStep([&] { registry_.RegistryStep(r.IdText(st::MasterId)); });
    view_.ShowRingEdits(r);
    RequestEventIfBehind(r.U16(st::RingEnd));
    reports_.RepDataLog(DataLine(r));
    TellReportNotices();
}

void PanelReplyHandlers::HandleReplyG()
{
    const ReplyView r(link_.RxBuf);
    // A record stamped with a day the calendar lacks is dropped before
    // anything is written; the next status reply asks for it again.
    const std::optional<std::string> line = EventLine(r, clock_.Now(), timeSeparator_);
    if (!line)
        return;
    if (r.U16(event::Index) != link_.EventIndex) {
        reports_.RepUdalWriteLn(*line);
        TellReportNotices();
        host_.MemoAddLine(*line);
        return;  // logged, but not the awaited record
    }
    // The awaited record's position is stored below: its line must be on
    // disk before that, or the record would be lost for good (the panel is
    // never asked for it again).  A line that cannot be kept leaves the
    // record unaccepted, as an impossible date does: nothing of it is shown
    // and the next status reply asks for it again.
    const bool kept = reports_.RepUdalWriteLnDurably(*line);
    TellReportNotices();
    if (!kept)
        return;
    host_.MemoAddLine(*line);
    const uint32_t next = static_cast<uint32_t>(link_.EventIndex) + 1;
    link_.EventIndex = next < link_.EventCapacity ? static_cast<uint16_t>(next) : 0;
    RunRegistryStep([&] { registry_.StoreEventIndex(); });
}

void PanelReplyHandlers::TellReportNotices()
{
    for (const std::string& notice : reports_.RepUdalTakeNotices())
        Tell(notice);
    for (const std::string& notice : reports_.RepDataTakeNotices())
        Tell(notice);
}

void PanelReplyHandlers::Tell(const std::string& failure)
{
    if (!failure.empty())
        host_.MemoAddLine(failure);
}

void PanelReplyHandlers::HandleReplyU() { RequestEventIfBehind(ReplyView(link_.RxBuf).U16(4)); }

void PanelReplyHandlers::HandleReplyV()
{
    constexpr std::size_t kText = 2, kField = 128;
    const ReplyView r(link_.RxBuf);
    // The text ends inside the field and inside the reply just received:
    // past the reply, RxBuf holds what earlier replies left.
    const std::size_t end = std::min(kText + kField, link_.ReplyLength());
    std::string text;
    for (std::size_t i = kText; i < end; ++i) {
        const uint8_t c = r.U8(i);
        if (c == 0) {
            const std::string shown = VisiblePanelText(text);
            host_.MemoAddLine("Verse=" + shown);
            reports_.RepUdalWriteLn(VersionStamp(clock_.Now()) + shown);
            TellReportNotices();
            return;
        }
        text += static_cast<char>(c);
    }
    // No end inside the field and the reply: not a version text; dropped.
}

} // namespace kelvora
