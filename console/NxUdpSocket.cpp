/*
 * Implements the datagram socket. Bind attaches the handle to any local address at the port
 * SetPort placed in SockAddr, and SetActive switches between bound and closed. SendBuf sends to
 * the destination that SetRemoteHost and SetRemotePort fill in. ReceiveBuf reads one datagram into
 * a freshly sized buffer and records its sender as text.
 */
#include "console/NxUdpSocket.h"

#include <arpa/inet.h>

#include "console/SocketRoutines.h"
#include "platform/Exception.h"

namespace kelvora {

TNxUdpSocket::TNxUdpSocket(platform::WinSock& Sockets, TBaseThread* Owner) : TNxBlockSocket(Sockets, Owner) {}

bool TNxUdpSocket::SendBuf(const uint8_t* Buf, int32_t Len)
{
    // Any result other than SOCKET_ERROR counts as sent.
    return Sockets.sendto(SocketHandle, Buf, Len, 0, &RemoteAddr, int(sizeof RemoteAddr)) != platform::SOCKET_ERROR;
}

uint8_t* TNxUdpSocket::ReceiveBuf(int32_t& Len)
{
    if (!CanRead(1))
        return nullptr;
    // BytesWaiting puts the count of waiting bytes into Len, and the buffer is made that size
    // before recvfrom reads into it.
    if (!BytesWaiting(Len))
        return nullptr;
    NewRecvBuffer(Len);
    int fromLen = int(sizeof FromAddr);
    int received = Sockets.recvfrom(SocketHandle, RecvBuffer.get(), Len, 0, &FromAddr, &fromLen);
    if (received < 0) {
        std::string error = GetErrorText();
        Len = received;
        Log(error);
        return nullptr;
    }
    // The sender texts are set on every successful receive, including an empty datagram.
    FromHostText = Sockets.inet_ntoa(FromAddr.sin_addr);
    FromPortText = std::to_string(ntohs(FromAddr.sin_port));
    Len = received;
    // An empty datagram gives Len 0 and nullptr, so TNxUdp::Work delivers nothing for it.
    return received > 0 ? RecvBuffer.get() : nullptr;
}

std::string TNxUdpSocket::GetPort()
{
    if (SocketHandle == platform::INVALID_SOCKET || SockAddr.sin_addr.s_addr == 0)
        return "<unset>";
    return std::to_string(ntohs(SockAddr.sin_port));
}

std::string TNxUdpSocket::GetHost()
{
    if (SocketHandle == platform::INVALID_SOCKET || SockAddr.sin_addr.s_addr == 0)
        return "<unset>";
    return Sockets.inet_ntoa(SockAddr.sin_addr);
}

uint16_t TNxUdpSocket::GetLocalPort()
{
    sockaddr_in local{};
    int len = int(sizeof local);
    // A failing getsockname is treated like a missing handle: both give 0.
    if (SocketHandle == platform::INVALID_SOCKET || Sockets.getsockname(SocketHandle, &local, &len) != 0)
        return 0;
    return ntohs(local.sin_port);
}

bool TNxUdpSocket::Bind()
{
    if (PortText == "<unset>")
        throw platform::Exception("UDP Server-port not set");
    // Only the family and the address are set here; the port is already in SockAddr in network
    // order, as GetPort's ntohs reads it.
    SockAddr.sin_family = AF_INET;
    SockAddr.sin_addr.s_addr = htonl(INADDR_ANY);
    if (Sockets.bind(SocketHandle, &SockAddr, int(sizeof SockAddr)) != 0) {
        Log(GetErrorText());
        return false;
    }
    return true;
}

void TNxUdpSocket::SetActive(bool Value)
{
    if (Value == IsActive)
        return;
    if (Value) {
        // A failed bind leaves IsActive false, so TNxUdp::Start does not resume the worker.
        IsActive = Bind();
    } else {
        Close();
        IsActive = false;
    }
}

void TNxUdpSocket::SetRemoteHost(const std::string& Host)
{
    in_addr_t address;
    std::string text;
    if (!HostTextToAddress(Sockets, Host, address, text))
        return;
    // The address and its text change together, and only after the conversion worked, so
    // RemoteHostText stays "<unset>" until a host is accepted, which TNxUdp::SendBuf tests.
    RemoteAddr.sin_addr.s_addr = address;
    RemoteHostText = text;
    RemoteAddr.sin_family = AF_INET;
}

void TNxUdpSocket::SetRemotePort(const std::string& Port)
{
    uint16_t port;
    std::string text;
    if (!PortTextToPort(Sockets, Port, port, text))
        return;
    RemoteAddr.sin_port = port;
    // Like the host text, this stays "<unset>" until a port is accepted, and TNxUdp::SendBuf
    // refuses to send until then.
    RemotePortText = text;
}

} // namespace kelvora
