#pragma once
// A socket handle for connection-oriented use and its one IPv4 address: the
// address and port set from texts, waits for readability and writability,
// the receive of everything waiting, send, connect, disconnect and close,
// the Windows Sockets error texts, and a log with three sinks.
//
// A handle counts as connected from its adoption (SetSocket) until Close;
// Connect does not change that.  Close shuts the socket down in both
// directions and releases the handle: an adopted handle belongs to the
// socket object from then on.
//
// No lock is taken; a caller asks GetErrorText on the thread of the failed
// call, right after it.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "console/NxSocketInterface.h"
#include "platform/WinSock.h"

namespace kelvora {

class TBaseThread;

class TNxBlockSocket : public TNxSocketInterface {
public:
    using TNotifyEvent = std::function<void(TNxBlockSocket* Sender)>;

    // Owner: the first log sink, or nullptr.  Opens and adopts nothing.
    TNxBlockSocket(platform::WinSock& Sockets, TBaseThread* Owner);
    // Closes (shuts down and releases a held handle), frees the buffer.
    ~TNxBlockSocket() override;
    TNxBlockSocket(const TNxBlockSocket&) = delete;
    TNxBlockSocket& operator=(const TNxBlockSocket&) = delete;

    // Writable within 10 microseconds.
    virtual bool CanWrite();
    // Connected only: Close, then OnDisconnect.
    void Disconnect() override;
    int32_t Connect() override;
    // Raises "No connection established" when not connected.  False when not
    // writable at once or when the send fails (which disconnects); true when
    // the platform took any part of it.  A block of 0 bytes is taken as sent.
    bool SendBuf(const uint8_t* Buf, int32_t Len) override;
    // Raises "No connection established" when not connected.  Waits up to
    // 1 second; receives everything waiting in one receive.  nullptr when
    // nothing came (Len unchanged), when the count of waiting bytes cannot be
    // read (logged), or when the peer has closed or the receive failed (which
    // disconnects).
    uint8_t* ReceiveBuf(int32_t& Len) override;
    bool CanRead(int32_t Timeout) override;
    // Without a handle: PortText, HostText.  With one: the peer's port and
    // address (read into SockAddr); a failure raises the bare error text.
    std::string GetPort() override;
    std::string GetHost() override;
    void Close() override;

    // These run this class's code, also on a descendant.
    void SetHost(const std::string& Host) final;
    std::string GetErrorText() final;
    platform::TSocket GetSocket() final { return SocketHandle; }
    // A held handle is disconnected first; -1 adopts nothing.  Adopting the
    // handle already held changes nothing.
    void SetSocket(platform::TSocket Handle) final;
    void SetPort(const std::string& Port) final;

    // The text to the owner thread's status, else to OnLog, else as a line
    // on standard output (a failed write raises).
    void Log(const std::string& Text);
    // Where Log writes without a sink; standard output unless set otherwise.
    void SetStandardOutput(std::FILE* out) { output_ = out; }

    // The text of a Windows Sockets error number.
    static std::string ErrorText(int error);

    bool GetIsConnected() const { return IsConnected; }
    const sockaddr_in& GetSockAddr() const { return SockAddr; }
    const std::string& GetPortText() const { return PortText; }
    const std::string& GetHostText() const { return HostText; }

    TStatusEvent OnLog;
    TNotifyEvent OnDisconnect;

protected:
    platform::WinSock& Sockets;
    platform::TSocket SocketHandle = platform::INVALID_SOCKET;
    bool IsConnected = false;
    sockaddr_in SockAddr{};
    std::string PortText = "<unset>";
    std::string HostText = "<unknown>";
    std::unique_ptr<uint8_t[]> RecvBuffer;  // the bytes of the last receive
    TBaseThread* OwnerThread;

    // The readability wait of one socket.
    bool WaitReady(bool write, long seconds, long microseconds);
    // Step 1 of a receive: "Ioctl went wrong" logged on failure.
    bool BytesWaiting(int32_t& Len);
    // A new zero-filled RecvBuffer of Len bytes (none for 0).
    void NewRecvBuffer(int32_t Len);

private:
    std::FILE* output_ = stdout;
};

} // namespace kelvora
