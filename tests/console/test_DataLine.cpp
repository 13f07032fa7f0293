// The measurement line of the data report.
#include "console/DataLine.h"

#include <gtest/gtest.h>

#include "tests/console/reply_fakes.h"

using kelvora::DataLine;
using kelvora::StatusReply;
namespace st = kelvora::status;
using replyfakes::RxWriter;

namespace {

// Only the address and the letter are set. Every field then prints as zeros of its own width, and
// VA alone shows a blank in front of four digits, so the blank is part of VA's layout and not
// padding of a wider field.
TEST(DataLine, AllZeroRecordKeepsOnlyTheBlankOfVa)
{
    kelvora::RxBuffer rx{};
    rx[0] = 0x30;
    rx[1] = 'A';
    EXPECT_EQ(DataLine(StatusReply(rx)),
              ";ID=000000000000;VA= 0000;IA=00000;VB=00000;IB=00000;VC=00000;IC=00000;VNet=00000;VDet=00000;"
              "VBat=00000;VHas1=00000;VSir=00000;TE=000;TI=000;TB=000;P=00000;Sm=000;Led0=00000000;Led1=00000000;"
              "Out=0000;stHas=0;stBat=0;stV1=0;stSir=0;stPro=0;Tim=0000;");
}

// The example record; every field at its own offset.
void WriteExample(kelvora::RxBuffer& rx)
{
    // Id stores 0x0123456789AB least significant byte first, and the line prints it back as
    // ID=0123456789AB, most significant digit first.
    RxWriter w{rx};
    w.U8(0, 0x30).U8(1, 'A').Id(st::MasterId, 0x0123456789AB);
    // The fifteen 16-bit measurements run VA, IA, VB, IB, VC, IC, VNet, VDet, VBat, VHas1, VSir,
    // TE, TI, TB, P, as the expected line shows. TE, TI and TB print with three decimal places and
    // the others with five.
    const uint16_t m[15] = {999, 521, 120, 519, 3, 0, 136, 240, 134, 11, 9, 215, 287, 45, 101};
    for (std::size_t i = 0; i < 15; ++i)
        w.U16(st::MasterMeasurements + 2 * i, m[i]);
    // The expected Sm=960 shows the three line states as hex digits in the order C, B, A: C=9,
    // B=6, A=0.
    w.U8(st::LineStateA, 0).U8(st::LineStateB, 6).U8(st::LineStateC, 9);
    w.U32(st::MasterLed0, 0x401).U32(st::MasterLed1, 0x8).U16(st::Relays, 0x121);
    w.U8(st::SystemState, 1).U8(st::BatteryState, 0).U8(st::Valve1State, 2).U8(st::AcousticState, 0);
    // Tim prints in hex with four places, so 150 appears as 0096. Led0, Led1 and Out are hex with
    // eight, eight and four places.
    w.U8(st::OperationState, 0).U16(st::ExtinguishingTime, 150);
    // Slave data never reach the line.
    for (int k = 1; k <= 4; ++k)
        for (std::size_t i = 0; i < st::SlaveBlockSize; ++i)
            w.U8(st::SlaveBase(k) + i, 0x77);
}

TEST(DataLine, ExampleRecord)
{
    kelvora::RxBuffer rx{};
    WriteExample(rx);
    EXPECT_EQ(DataLine(StatusReply(rx)),
              ";ID=0123456789AB;VA= 0999;IA=00521;VB=00120;IB=00519;VC=00003;IC=00000;VNet=00136;VDet=00240;"
              "VBat=00134;VHas1=00011;VSir=00009;TE=215;TI=287;TB=045;P=00101;Sm=960;Led0=00000401;Led1=00000008;"
              "Out=0121;stHas=1;stBat=0;stV1=2;stSir=0;stPro=0;Tim=0096;");
}

// The widths are minimums: a value needing more digits widens its field instead of being cut. VA's
// blank disappears once all five places are used.
TEST(DataLine, WideValuesTakeMorePlaces)
{
    kelvora::RxBuffer rx{};
    WriteExample(rx);
    RxWriter w{rx};
    w.U16(st::MasterMeasurements, 10000);           // VA fills its five places
    w.U16(st::MasterMeasurements + 2 * 11, 1000);   // TE
    w.U16(st::MasterMeasurements + 2 * 13, 65535);  // TB
    // LineStateC of 0x1F takes two hex digits, so Sm becomes 1F60.
    w.U8(st::LineStateC, 0x1F).U8(st::SystemState, 0xAB).U32(st::MasterLed1, 0xFFFFFFFF);
    w.U16(st::ExtinguishingTime, 0xFFFF);
    const std::string line = DataLine(StatusReply(rx));
    EXPECT_EQ(line.find(' '), std::string::npos);
    EXPECT_NE(line.find(";VA=10000;"), std::string::npos);
    EXPECT_NE(line.find(";TE=1000;"), std::string::npos);
    EXPECT_NE(line.find(";TB=65535;"), std::string::npos);
    EXPECT_NE(line.find(";Sm=1F60;"), std::string::npos);
    EXPECT_NE(line.find(";stHas=AB;"), std::string::npos);
    EXPECT_NE(line.find(";Led1=FFFFFFFF;"), std::string::npos);
    EXPECT_NE(line.find(";Tim=FFFF;"), std::string::npos);
}

} // namespace
