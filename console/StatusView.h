#pragma once
// The display steps of a status reply.  The reply handler calls them at their
// place among its steps; the console window implements them with its pages,
// tests fake them.  A step that throws ends the handling of that reply.
#include "console/StatusReply.h"
#include "platform/Clock.h"

namespace kelvora {

class StatusView {
public:
    virtual ~StatusView() = default;
    virtual void ShowIdTexts(const StatusReply& r) = 0;                           // step 1
    virtual void ShowNumbers(const StatusReply& r) = 0;                           // step 2
    virtual void AddChartPoints(const StatusReply& r, const platform::DateTime& now) = 0; // step 3
    virtual void ShowRadioGroups(const StatusReply& r) = 0;                       // step 4
    virtual void ShowExtinguishingTime(const StatusReply& r) = 0;                 // step 5
    virtual void ShowRelays(const StatusReply& r) = 0;                            // step 7
    virtual void ShowSlavePages(const StatusReply& r) = 0;                        // step 8
    virtual void ShowRingEdits(const StatusReply& r) = 0;                         // step 11
};

} // namespace kelvora
