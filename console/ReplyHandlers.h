#pragma once
// The console's reply handlers: the status reply ('A'), one event record
// ('G'), the ring position ('U') and the software version ('V').  Each reads
// its reply from the link's RxBuf; a step that fails raises, which ends the
// handling of that reply (the receive paths catch it).  The registry's steps
// are the exception: their failure is told and the reply goes on.
#include <string>
#include <vector>

#include "console/Registry.h"
#include "console/StatusView.h"
#include "console/prik_232.h"
#include "platform/Clock.h"

namespace kelvora {

class URepUdal;
class URepData;

// The two report writers the handlers use.
class ReplyReports {
public:
    virtual ~ReplyReports() = default;
    virtual void RepUdalWriteLn(const std::string& line) = 0;  // event report, line unchanged
    // The same, and in the file and on disk before it returns: the line of a
    // record whose read position is stored next.  False: the line was not
    // kept (the report could not be opened or written).
    virtual bool RepUdalWriteLnDurably(const std::string& line) = 0;
    virtual void RepDataLog(const std::string& line) = 0;      // data report, stamped
    // What the user has not been told of the event report and of the data
    // report (a failure, a report made again), as lines for the memo.
    virtual std::vector<std::string> RepUdalTakeNotices() = 0;
    virtual std::vector<std::string> RepDataTakeNotices() = 0;
};

// The daily report files.
class DailyReplyReports : public ReplyReports {
public:
    DailyReplyReports(URepUdal& udal, URepData& data) : udal_(udal), data_(data) {}
    void RepUdalWriteLn(const std::string& line) override;
    bool RepUdalWriteLnDurably(const std::string& line) override;
    void RepDataLog(const std::string& line) override;
    std::vector<std::string> RepUdalTakeNotices() override;
    std::vector<std::string> RepDataTakeNotices() override;

private:
    URepUdal& udal_;
    URepData& data_;
};

class PanelReplyHandlers : public ReplyHandlers {
public:
    // host: the memo; timeSeparator: the regional separator of the time fields.
    PanelReplyHandlers(CommandLink& link, CommandLinkHost& host, StatusView& view, Registry& registry,
                       ReplyReports& reports, platform::Clock& clock, char timeSeparator);

    void HandleReplyA() override;
    void HandleReplyG() override;
    void HandleReplyU() override;
    void HandleReplyV() override;

private:
    // 'G' for EventIndex when the panel's ring end differs from it, and the
    // panel that answered last is the current one.
    void RequestEventIfBehind(uint16_t ringEnd);
    // What the reports have not told the user yet, as memo lines.
    void TellReportNotices();
    // A failure not told yet ("" when none), as a memo line.
    void Tell(const std::string& failure);
    // Runs a step of the registry; its failure is told (once), and the
    // reply goes on.
    template <typename Step> void RunRegistryStep(Step step);

    CommandLink& link_;
    CommandLinkHost& host_;
    StatusView& view_;
    Registry& registry_;
    ReplyReports& reports_;
    platform::Clock& clock_;
    char timeSeparator_;
};

} // namespace kelvora
