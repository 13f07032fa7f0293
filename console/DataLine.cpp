#include "console/DataLine.h"

#include <cstdio>

namespace kelvora {

std::string DataLine(const StatusReply& r)
{
    namespace st = status;
    auto m = [&r](int i) { return static_cast<int>(r.U16(st::MasterMeasurements + 2 * static_cast<std::size_t>(i))); };
    auto x8 = [&r](std::size_t off) { return static_cast<unsigned>(r.U8(off)); };
    const std::string id = r.IdText(st::MasterId);

    // Every field is at most 12 characters wide: the line stays below 400.
    char buf[512];
    const int n = std::snprintf(
        buf, sizeof buf,
        ";ID=%s;VA=%5d;IA=%5d;VB=%5d;IB=%5d;VC=%5d;IC=%5d;VNet=%5d;VDet=%5d;VBat=%5d;VHas1=%5d;VSir=%5d;"
        "TE=%3d;TI=%3d;TB=%3d;P=%5d;Sm=%1X%1X%1X;Led0=%8X;Led1=%8X;Out=%4X;"
        "stHas=%1X;stBat=%1X;stV1=%1X;stSir=%1X;stPro=%1X;Tim=%4X;",
        id.c_str(), m(0), m(1), m(2), m(3), m(4), m(5), m(6), m(7), m(8), m(9), m(10), m(11), m(12), m(13), m(14),
        x8(st::LineStateC), x8(st::LineStateB), x8(st::LineStateA), static_cast<unsigned>(r.U32(st::MasterLed0)),
        static_cast<unsigned>(r.U32(st::MasterLed1)), static_cast<unsigned>(r.U16(st::Relays)), x8(st::SystemState),
        x8(st::BatteryState), x8(st::Valve1State), x8(st::AcousticState), x8(st::OperationState),
        static_cast<unsigned>(r.U16(st::ExtinguishingTime)));
    std::string line(buf, static_cast<std::size_t>(n));
    // Padding is zeros, except in the first 21 characters: the first place
    // of VA keeps its blank.
    for (std::size_t i = 21; i < line.size(); ++i)
        if (line[i] == ' ')
            line[i] = '0';
    return line;
}

} // namespace kelvora
