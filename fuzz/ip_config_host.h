#pragma once
// The IP configuration tool's link for a fuzz target, with a window stand-in
// that checks every reply it is shown against the frame that the link just
// accepted: a reply 'a' of exactly a whole block with a correct sum, each of
// the ten edits given exactly the text of its block bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/layout_lengths.h"
#include "ipconfig/IpConfigLink.h"
#include "platform/WinSock.h"

namespace fuzzsupport {

class CheckingIpHost : public kelvoraip::IpConfigLinkHost {
public:
    explicit CheckingIpHost(const kelvoraip::IpConfigLink& link) : link_(link) {}
    std::size_t shown = 0;
    uint64_t written = 0;

    void ComPortWrite(const uint8_t*, std::size_t len) override { written += len; }
    void ShowNetSettingsTexts(const kelvoraip::NetSettingsTexts& texts) override
    {
        const common::RxBuffer& rx = link_.RxBuf;
        if (link_.RxCount != LayoutLength(kelvoraip::kNetSettingsLetter) + 1 || rx[1] != kelvoraip::kNetSettingsLetter)
            __builtin_trap();
        uint8_t sum = 0;
        for (std::size_t i = 0; i + 1 < link_.RxCount; ++i)
            sum = static_cast<uint8_t>(sum + rx[i]);
        if (sum != rx[link_.RxCount - 1])
            __builtin_trap();
        // The block behind address and letter; its Mode is not shown.
        const kelvoraip::NetSettingsBlock block = kelvoraip::NetSettingsBlock::FromBytes(rx.data() + 2);
        const std::string* addresses[] = {&texts.SelfIp, &texts.GatewayIp, &texts.NetMask, &texts.ServerIp};
        const kelvoraip::IpBytes* bytes[] = {&block.SelfIp, &block.GatewayIp, &block.NetMask, &block.ServerIp};
        for (std::size_t i = 0; i < 4; ++i) {
            if (kelvoraip::AddressBytes(*addresses[i]) != *bytes[i] || addresses[i]->size() > 15)
                __builtin_trap();
        }
        for (std::size_t i = 0; i < block.Mac.size(); ++i) {
            if (texts.Mac[i].size() != 2 || kelvoraip::MacByte(texts.Mac[i]) != block.Mac[i])
                __builtin_trap();
        }
        ++shown;
    }
    void EnableWrite() override {}
    void MemoAddLine(const std::string& line) override { written += line.size(); }

private:
    const kelvoraip::IpConfigLink& link_;
};

} // namespace fuzzsupport
