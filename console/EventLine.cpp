/*
 * Builds the text lines of the event log and the version stamp. EventLine reads the 'G' record at
 * the offsets of the event namespace and converts the panel time first, giving up before any
 * formatting if that fails. It then joins the index, PC time, event time, panel id, device and
 * loop nibbles, code and name.
 */
#include "console/EventLine.h"

#include <cstdio>

#include "console/EventNames.h"
#include "console/PanelTime.h"

namespace kelvora {

std::string EventLineTime(const platform::DateTime& t, char timeSeparator)
{
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d %02d.%02d.%04d", t.hour, timeSeparator, t.minute,
                                timeSeparator, t.second, t.day, t.month, t.year);
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string VersionStamp(const platform::DateTime& t)
{
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%02d.%02d.%02d %02d.%02d.%04d ;", t.hour, t.minute, t.second, t.day,
                                t.month, t.year);
    return std::string(buf, static_cast<std::size_t>(n));
}

std::optional<std::string> EventLine(const ReplyView& rx, const platform::DateTime& pcNow, char timeSeparator)
{
    const std::optional<platform::DateTime> at = PanelTimeToDateTime(rx.U32(event::Time));
    if (!at)
        return std::nullopt;
    // Codes above 45 become 0 here, so both the Ud field and the EventNames lookup below stay
    // inside the 46 names.
    const uint8_t code = EventCodeShown(rx.U8(event::Code));
    const uint8_t deviceLoop = rx.U8(event::DeviceLoop);

    char head[16];
    std::snprintf(head, sizeof head, "ind=%3u", static_cast<unsigned>(rx.U16(event::Index)));
    char tail[32];
    // A device 0x3 on loop 0x2 arrives as the byte 0x32 and prints as Zar=3;Sm=2.
    std::snprintf(tail, sizeof tail, ";Zar=%1X;Sm=%1X;Ud=%02X;", static_cast<unsigned>(deviceLoop >> 4),
                  static_cast<unsigned>(deviceLoop & 0x0F), static_cast<unsigned>(code));

    std::string line = head;
    line += ";tPC=";
    line += EventLineTime(pcNow, timeSeparator);
    line += ";t=";
    line += EventLineTime(*at, timeSeparator);
    line += ";ID=";
    line += rx.IdText(event::PanelId);
    line += tail;
    line += EventNames[code];
    return line;
}

} // namespace kelvora
