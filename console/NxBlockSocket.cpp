/*
 * Wraps one socket handle behind the Windows Sockets calls of platform::WinSock. SetHost and
 * SetPort fill SockAddr, which Connect uses, and SetSocket adopts a handle and marks it connected.
 * ReceiveBuf and SendBuf first wait through WaitReady's select, then receive or send, and they
 * disconnect when the peer closes or the call fails. Disconnect wraps Close and fires
 * OnDisconnect; Close resets the handle, the flag and the address texts.
 */
#include "console/NxBlockSocket.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>

#include "console/BaseThread.h"
#include "console/SocketRoutines.h"
#include "platform/Exception.h"

namespace kelvora {

namespace {

struct ErrorRow {
    int error;
    const char* text;
};

// Windows Sockets error numbers and their texts, searched in order by ErrorText.
constexpr ErrorRow errorRows[] = {
    {0, "No Error"},
    {10004, "Interrupted system call"},
    {10009, "Bad file number"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open files"},
    {10035, "Operation would block"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on non-socket"},
    {10039, "Destination address required"},
    {10040, "Message too long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Protocol not available"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported on socket"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported by protocol family"},
    {10048, "Address already in use"},
    {10049, "Address not available"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Network dropped connection on reset"},
    {10053, "Connection aborted"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Can't send after socket shutdown"},
    {10059, "Too many references: can't splice"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10062, "Too many levels of symbolic links"},
    {10063, "File name too long"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10066, "Directory not empty"},
    {10067, "Too many processes"},
    {10068, "Too many users"},
    {10069, "Disc quota exceeded"},
    {10070, "Stale NFS file handle"},
    {10071, "Too many levels of remote in path"},
    {10091, "Network sub-system is unusable"},
    {10092, "WinSock DLL cannot support this application"},
    {10093, "WinSock not initialized"},
    {11001, "Host not found"},
    {11002, "Non-authoritative host not found"},
    {11003, "Non-recoverable error"},
    {11004, ""},
};

} // namespace

TNxBlockSocket::TNxBlockSocket(platform::WinSock& Sockets, TBaseThread* Owner)
    : Sockets(Sockets), OwnerThread(Owner)
{
}

TNxBlockSocket::~TNxBlockSocket()
{
    // Descendants keep this class's Close; name it, as a destructor does not
    // dispatch.
    TNxBlockSocket::Close();
}

std::string TNxBlockSocket::ErrorText(int error)
{
    for (const auto& row : errorRows)
        if (row.error == error)
            return row.text;
    return "Not a WinSock error";
}

std::string TNxBlockSocket::GetErrorText()
{
    return ErrorText(Sockets.WSAGetLastError());
}

void TNxBlockSocket::Close()
{
    // Without a handle Close changes nothing, so a second Close, as from the destructor after an
    // explicit Close, does nothing.
    if (SocketHandle == platform::INVALID_SOCKET)
        return;
    Sockets.shutdown(SocketHandle, platform::SD_BOTH);
    Sockets.closesocket(SocketHandle);
    IsConnected = false;
    SocketHandle = platform::INVALID_SOCKET;
    // After Close the getters return these placeholders, even for a host and port that SetHost and
    // SetPort had set, although SockAddr keeps those for the next Connect.
    PortText = "<unset>";
    HostText = "<unknown>";
}

void TNxBlockSocket::Disconnect()
{
    // Close is skipped while not connected, so OnDisconnect fires at most once for each adopted
    // handle.
    if (!IsConnected)
        return;
    Close();
    if (OnDisconnect)
        OnDisconnect(this);
}

int32_t TNxBlockSocket::Connect()
{
    // Uses SockAddr as SetHost and SetPort left it, or as the last GetHost or GetPort overwrote it
    // with the peer's address.
    return Sockets.connect(SocketHandle, &SockAddr, int(sizeof SockAddr));
}

std::string TNxBlockSocket::GetHost()
{
    if (SocketHandle == platform::INVALID_SOCKET)
        return HostText;
    int len = int(sizeof SockAddr);
    // getpeername overwrites SockAddr, so the configured address is replaced by the peer's.
    if (Sockets.getpeername(SocketHandle, &SockAddr, &len) != 0)
        throw platform::Exception(GetErrorText());
    return Sockets.inet_ntoa(SockAddr.sin_addr);
}

std::string TNxBlockSocket::GetPort()
{
    if (SocketHandle == platform::INVALID_SOCKET)
        return PortText;
    int len = int(sizeof SockAddr);
    if (Sockets.getpeername(SocketHandle, &SockAddr, &len) != 0)
        throw platform::Exception(GetErrorText());
    // sin_port is kept in network byte order, so ntohs turns it into the decimal port number.
    return std::to_string(ntohs(SockAddr.sin_port));
}

void TNxBlockSocket::SetHost(const std::string& Host)
{
    in_addr_t address;
    std::string text;
    // A host text that cannot be read leaves the address and the text as they were.
    if (!HostTextToAddress(Sockets, Host, address, text))
        return;
    SockAddr.sin_addr.s_addr = address;
    HostText = text;
    SockAddr.sin_family = AF_INET;
}

void TNxBlockSocket::SetPort(const std::string& Port)
{
    // The connection is dropped even when the new port text is then refused.
    if (IsConnected)
        Disconnect();
    uint16_t port;
    std::string text;
    if (!PortTextToPort(Sockets, Port, port, text))
        return;
    SockAddr.sin_port = port;
    PortText = text;
}

bool TNxBlockSocket::WaitReady(bool write, long seconds, long microseconds)
{
    platform::FdSet set;
    platform::FdAdd(SocketHandle, set);
    timeval wait{seconds, microseconds};
    // Only one set is passed: the read set for a read wait, the write set for a write wait. A
    // timeout gives 0 and an error gives a negative result, and both return false.
    return Sockets.select(write ? nullptr : &set, write ? &set : nullptr, nullptr, &wait) > 0;
}

bool TNxBlockSocket::CanRead(int32_t Timeout)
{
    if (SocketHandle == platform::INVALID_SOCKET)
        return false;
    return WaitReady(false, Timeout, 0);
}

bool TNxBlockSocket::CanWrite()
{
    return WaitReady(true, 0, 10);
}

bool TNxBlockSocket::BytesWaiting(int32_t& Len)
{
    Len = 0;
    uint32_t waiting = 0;
    if (Sockets.ioctlsocket(SocketHandle, FIONREAD, &waiting) != 0) {
        Log("Ioctl went wrong, message: " + GetErrorText());
        return false;
    }
    // Clamped so the count fits the int32_t Len.
    if (waiting > uint32_t(INT32_MAX))
        waiting = uint32_t(INT32_MAX);
    Len = int32_t(waiting);
    return true;
}

void TNxBlockSocket::NewRecvBuffer(int32_t Len)
{
    RecvBuffer.reset();
    // make_unique for an array zero-fills it. The old buffer is freed first, so the pointer an
    // earlier ReceiveBuf returned is no longer valid.
    if (Len > 0)
        RecvBuffer = std::make_unique<uint8_t[]>(std::size_t(Len));
}

uint8_t* TNxBlockSocket::ReceiveBuf(int32_t& Len)
{
    if (!IsConnected)
        throw platform::Exception("No connection established");
    if (!CanRead(1))
        return nullptr;
    if (!BytesWaiting(Len))
        return nullptr;
    NewRecvBuffer(Len);
    // A readable socket with 0 bytes waiting, as after the peer has closed, gets no buffer and a
    // receive of 0, which disconnects below.
    Len = Sockets.recv(SocketHandle, RecvBuffer.get(), Len, 0);
    if (Len > 0)
        return RecvBuffer.get();
    Disconnect();
    return nullptr;
}

bool TNxBlockSocket::SendBuf(const uint8_t* Buf, int32_t Len)
{
    if (!IsConnected)
        throw platform::Exception("No connection established");
    if (!CanWrite())
        return false;
    int taken = Sockets.send(SocketHandle, Buf, Len, 0);
    // A platform that took 0 bytes of a block of 0 bytes has done all it was
    // asked to.
    if (taken < 0 || (taken == 0 && Len != 0)) {
        Disconnect();
        return false;
    }
    return true;
}

void TNxBlockSocket::SetSocket(platform::TSocket Handle)
{
    // Adopting the handle already held returns at once. Another handle disconnects the held one
    // and adopts the new one. -1 disconnects the held one and adopts nothing.
    if (Handle != platform::INVALID_SOCKET && Handle == SocketHandle)
        return;
    if (SocketHandle != platform::INVALID_SOCKET)
        Disconnect();
    if (Handle == platform::INVALID_SOCKET)
        return;
    SocketHandle = Handle;
    IsConnected = true;
}

void TNxBlockSocket::Log(const std::string& Text)
{
    // The owner thread takes precedence over OnLog, and OnLog over the output file.
    if (OwnerThread) {
        OwnerThread->DoStatus(Text);
        return;
    }
    if (OnLog) {
        OnLog(Text);
        return;
    }
    if (std::fwrite(Text.data(), 1, Text.size(), output_) != Text.size() || std::fputc('\n', output_) == EOF || std::fflush(output_) != 0) {
        // errno is read before any other call can change it.
        int e = errno;
        std::clearerr(output_);
        throw platform::Exception(std::string("Output write failed: ") + std::strerror(e));
    }
}

} // namespace kelvora
