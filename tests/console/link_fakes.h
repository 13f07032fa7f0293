#pragma once
// Fakes around the command link: a host that records what the link writes
// and sends, and reply handlers that record each call with the body it saw.
#include <functional>
#include <string>
#include <vector>

#include "console/prik_232.h"
#include "platform/Exception.h"

namespace linkfakes {

using Bytes = std::vector<uint8_t>;

struct UdpDatagram {
    std::string port, host;
    Bytes bytes;
    bool operator==(const UdpDatagram&) const = default;
};

class FakeHost : public kelvora::CommandLinkHost {
public:
    bool udp = false;
    std::string editIp = "127.0.0.2";
    bool failSerial = false;
    bool failUdp = false;
    std::vector<Bytes> serialWrites;
    std::vector<UdpDatagram> datagrams;
    std::vector<std::string> memo;

    bool UdpChecked() override { return udp; }
    std::string EditIPText() override { return editIp; }
    void ComPortWrite(const uint8_t* data, std::size_t len) override
    {
        if (failSerial)
            throw platform::Exception("Port not open");
        serialWrites.emplace_back(data, data + len);
    }
    void UdpSend(const std::string& port, const std::string& host, const uint8_t* data, std::size_t len) override
    {
        if (failUdp)
            throw platform::Exception("Invalid address: " + host);
        datagrams.push_back({port, host, Bytes(data, data + len)});
    }
    void MemoAddLine(const std::string& line) override { memo.push_back(line); }

    // Every command sent, serial or UDP, in order.
    Bytes LastSent() const
    {
        return udp ? (datagrams.empty() ? Bytes{} : datagrams.back().bytes)
                   : (serialWrites.empty() ? Bytes{} : serialWrites.back());
    }
};

struct Call {
    char letter;
    Bytes body;  // RxBuf[0..RxCount) when called
    bool operator==(const Call&) const = default;
};

class RecordingHandlers : public kelvora::ReplyHandlers {
public:
    explicit RecordingHandlers(kelvora::CommandLink& link) : link_(link) {}
    std::vector<Call> calls;
    std::function<void(char)> during;  // runs inside each handler, after recording

    void HandleReplyA() override { Record('A'); }
    void HandleReplyG() override { Record('G'); }
    void HandleReplyU() override { Record('U'); }
    void HandleReplyV() override { Record('V'); }

private:
    void Record(char letter)
    {
        calls.push_back({letter, Bytes(link_.RxBuf.begin(), link_.RxBuf.begin() + link_.RxCount)});
        if (during)
            during(letter);
    }
    kelvora::CommandLink& link_;
};

// A reply frame around body (address, letter, data): AA 03, the escaped body
// and its sum, AA 02.
inline Bytes ReplyFrame(const Bytes& body)
{
    Bytes f{0xAA, 0x03};
    uint8_t sum = 0;
    auto put = [&f](uint8_t b) {
        f.push_back(b);
        if (b == 0xAA)
            f.push_back(b);
    };
    for (uint8_t b : body) {
        put(b);
        sum = static_cast<uint8_t>(sum + b);
    }
    put(sum);
    f.push_back(0xAA);
    f.push_back(0x02);
    return f;
}

inline void Feed(kelvora::CommandLink& link, const Bytes& bytes)
{
    for (uint8_t b : bytes)
        link.RxByte(b);
}

} // namespace linkfakes
