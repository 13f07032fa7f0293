#pragma once
// A datagram socket on the socket wrapper: it binds a local port (SockAddr,
// set by SetPort), keeps a destination for sending, and receives one datagram
// at a time together with its sender.  Connect and Disconnect do nothing, so
// the wrapper's operations that disconnect a held handle (SetSocket, SetPort)
// leave a datagram socket untouched.
//
// Shared by two threads: the worker waits and receives (and writes the
// sender fields), the GUI thread sends (and alone writes the destination and
// the handle, before the worker runs or while it is suspended).
#include <string>

#include "console/NxBlockSocket.h"

namespace kelvora {

class TNxUdpSocket : public TNxBlockSocket {
public:
    TNxUdpSocket(platform::WinSock& Sockets, TBaseThread* Owner);

    int32_t Connect() override { return 0; }
    void Disconnect() override {}
    // One datagram of Len bytes to the destination; false when the send
    // failed (not logged).  Neither the connection nor writability is tested.
    bool SendBuf(const uint8_t* Buf, int32_t Len) override;
    // Waits up to 1 second; receives the next datagram and its sender.
    // nullptr when nothing came (Len unchanged), when the count of waiting
    // bytes cannot be read (logged), when the receive failed (logged; Len
    // the failing result) and for an empty datagram (Len 0).
    uint8_t* ReceiveBuf(int32_t& Len) override;
    // With a handle and a non-zero address in SockAddr: its port (its
    // address); otherwise "<unset>".  A bound socket has address 0.
    std::string GetPort() override;
    std::string GetHost() override;

    // Binds the handle to any local address at the port set by SetPort.
    // Raises "UDP Server-port not set" before any port was set; a failed bind
    // is logged and gives false.
    bool Bind();
    // True: bind (IsActive := the result); false: Close.  Nothing when Value
    // is the present state.
    void SetActive(bool Value);
    // The destination, as SetHost and SetPort set SockAddr; an empty text
    // changes nothing, a refused one raises and changes nothing.  Only
    // SetRemoteHost sets the address family.
    void SetRemoteHost(const std::string& Host);
    void SetRemotePort(const std::string& Port);

    bool GetIsActive() const { return IsActive; }
    // The port the handle is bound to (host byte order): the one Bind gave
    // it, or the one the system chose at the first send of an unbound
    // handle; 0 while it has none.
    uint16_t GetLocalPort();
    const sockaddr_in& GetRemoteAddr() const { return RemoteAddr; }
    const std::string& GetRemoteHostText() const { return RemoteHostText; }
    const std::string& GetRemotePortText() const { return RemotePortText; }
    const sockaddr_in& GetFromAddr() const { return FromAddr; }
    const std::string& GetFromHostText() const { return FromHostText; }
    const std::string& GetFromPortText() const { return FromPortText; }

protected:
    sockaddr_in RemoteAddr{};
    std::string RemoteHostText = "<unset>";
    std::string RemotePortText = "<unset>";
    sockaddr_in FromAddr{};
    std::string FromHostText = "<unset>";
    std::string FromPortText;
    bool IsActive = false;
};

} // namespace kelvora
