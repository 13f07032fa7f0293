#pragma once
// The console's UDP transport: a worker thread owning one datagram socket.
// The worker waits up to 1 second at a time for a datagram, receives it and
// hands it to OnReceive on the GUI thread, waiting there until OnReceive has
// returned (so Data and the sender texts stay valid throughout).  The GUI
// thread sets the destination and sends through the same socket.  What
// OnReceive raises ends the worker (its status "Exception: " + the message).
//
// Order of use, all on the GUI thread: construct, set OnStatus and
// OnReceive, SetRemoteHost, SetRemotePort, SetLocalPort (binds and starts the
// worker), Resume; SendBuf at will; Stop (or destruction) at the end.
#include <memory>
#include <string>

#include "console/BaseThread.h"
#include "console/NxUdpSocket.h"

namespace kelvora {

class TNxUdp : public TBaseThread {
public:
    // A suspended worker holding a fresh, unbound datagram socket; no
    // destination.  Raises "Invalid udp-socket returned, message: " + the
    // error text when no socket can be opened.
    explicit TNxUdp(platform::WinSock& Sockets);
    // Stop.
    ~TNxUdp() override;

    // Suspends a running worker, closes a bound socket, sets the port (a
    // number or a service name), gives the worker a fresh socket and Start-s
    // it.  The handle replaced is released.
    void SetLocalPort(const std::string& Port);
    // Suspended only: bind; resume the worker when the bind worked (a failed
    // bind has gone to OnStatus and leaves it suspended).
    void Start();
    void SetRemoteHost(const std::string& Host) { UdpSocket->SetRemoteHost(Host); }
    void SetRemotePort(const std::string& Port) { UdpSocket->SetRemotePort(Port); }
    // Raises "Destination-address not set." / "Destination-port not set"
    // before the destination is set; otherwise the socket's send.
    bool SendBuf(const uint8_t* Buf, int32_t Len);

    std::string GetRemoteHost() const { return UdpSocket->GetRemoteHostText(); }
    std::string GetRemotePort() const { return UdpSocket->GetRemotePortText(); }
    std::string GetFromHost() const { return UdpSocket->GetFromHostText(); }
    std::string GetFromPort() const { return UdpSocket->GetFromPortText(); }
    const std::string& GetLocalPortText() const { return LocalPortText; }
    TNxUdpSocket& Socket() { return *UdpSocket; }

    // Ends reception for good, on the GUI thread: from this call on OnReceive
    // is not called; the worker is told to end, woken from its wait (the
    // socket is shut down) and waited for.  Not from inside OnReceive or
    // OnStatus of this object.  Again: nothing.
    void Stop();

    TUdpReceiveEvent OnReceive;

protected:
    void Work() override;

private:
    void SyncReceive();
    platform::TSocket OpenSocket();

    platform::WinSock& Sockets;
    uint8_t* RecvData = nullptr;  // into the socket's RecvBuffer
    int32_t RecvLen = 0;
    std::string LocalPortText;
    std::shared_ptr<TNxSocketInterface> SocketIntf;
    TNxUdpSocket* UdpSocket;  // the same object, not counted
    bool stopping_ = false;   // GUI thread only
};

} // namespace kelvora
