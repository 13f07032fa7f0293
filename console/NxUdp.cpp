/*
 * Runs the UDP worker around one datagram socket. The constructor keeps that socket object under
 * two pointers, and SetLocalPort swaps in a fresh handle and binds it through Start. Work receives
 * on the worker thread and hands each datagram to the GUI thread. Stop ends the worker, and repeat
 * calls do nothing.
 */
#include "console/NxUdp.h"

#include "platform/Exception.h"

namespace kelvora {

TNxUdp::TNxUdp(platform::WinSock& Sockets) : Sockets(Sockets)
{
    // The same object is held as the shared interface, which keeps it alive, and as a raw pointer
    // for its datagram-only members.
    auto socket = std::make_shared<TNxUdpSocket>(Sockets, this);
    UdpSocket = socket.get();
    SocketIntf = socket;
    SocketIntf->SetSocket(OpenSocket());
}

TNxUdp::~TNxUdp()
{
    Stop();
}

platform::TSocket TNxUdp::OpenSocket()
{
    platform::TSocket handle = Sockets.socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (handle == platform::INVALID_SOCKET)
        throw platform::Exception("Invalid udp-socket returned, message: " + SocketIntf->GetErrorText());
    return handle;
}

void TNxUdp::SetLocalPort(const std::string& Port)
{
    if (!Suspended() && !Finished())
        Suspend();
    UdpSocket->SetActive(false);
    SocketIntf->SetPort(Port);
    platform::TSocket replaced = SocketIntf->GetSocket();
    SocketIntf->SetSocket(OpenSocket());
    // The datagram socket adopts the new handle without closing the one it
    // held (the unbound one of the constructor): release that here.
    if (replaced != platform::INVALID_SOCKET && replaced != SocketIntf->GetSocket())
        Sockets.closesocket(replaced);
    LocalPortText = Port;
    Start();
}

void TNxUdp::Start()
{
    // A running worker is left as it is; only a suspended one is bound and resumed.
    if (!Suspended())
        return;
    UdpSocket->SetActive(true);
    if (UdpSocket->GetIsActive())
        Resume();
}

bool TNxUdp::SendBuf(const uint8_t* Buf, int32_t Len)
{
    if (GetRemoteHost() == "<unset>")
        throw platform::Exception("Destination-address not set.");
    if (GetRemotePort() == "<unset>")
        throw platform::Exception("Destination-port not set");
    return SocketIntf->SendBuf(Buf, Len);
}

void TNxUdp::Work()
{
    // The wait lasts up to 1 second; when nothing is readable this pass returns without receiving.
    if (!SocketIntf->CanRead(1))
        return;
    // RecvData points into the socket's buffer, which the next receive replaces; Synchronize holds
    // the worker until SyncReceive has used it.
    RecvData = SocketIntf->ReceiveBuf(RecvLen);
    if (RecvData)
        Synchronize([this] { SyncReceive(); });
}

void TNxUdp::SyncReceive()
{
    // stopping_ is read on the GUI thread, where Stop sets it, so a datagram still queued when
    // Stop runs is dropped rather than delivered.
    if (stopping_ || !OnReceive)
        return;
    OnReceive(RecvData, RecvLen, GetFromHost(), GetFromPort());
}

void TNxUdp::Stop()
{
    if (stopping_)
        return;
    // Set first, so that a second Stop, such as the destructor's after an explicit one, returns at
    // once.
    stopping_ = true;
    Terminate();
    // A shut-down socket is readable at once: the wait ends now, not within
    // the second.
    if (SocketIntf->GetSocket() != platform::INVALID_SOCKET)
        Sockets.shutdown(SocketIntf->GetSocket(), platform::SD_BOTH);
    WaitFor();
}

} // namespace kelvora
