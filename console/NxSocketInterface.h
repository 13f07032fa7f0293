#pragma once
// The event types of the socket classes and the interface through which a
// holder drives a socket.
//
// Counting: a holder keeps the socket alive through a
// std::shared_ptr<TNxSocketInterface>; every counted reference counts one, the
// last one destroys the object, and a plain pointer to the object does not
// count.  shared_ptr gives exactly that without an intrusive counter in every
// socket; a counted socket is made by make_shared, so no second count can
// arise from a plain pointer.  A holder takes the interface by assignment from
// the object, never by a query.  A socket made without any counted reference
// belongs to whoever made it.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/WinSock.h"

namespace kelvora {

// A status text (the socket's log texts, the worker's status).
using TStatusEvent = std::function<void(const std::string& Text)>;

// A datagram received: its bytes, their count, the sender's address as
// dotted text and its port as decimal text.
using TUdpReceiveEvent = std::function<void(const uint8_t* Data, int32_t Len, const std::string& FromHost,
                                            const std::string& FromPort)>;

class TNxSocketInterface {
public:
    virtual ~TNxSocketInterface() = default;

    virtual void Disconnect() = 0;
    // The platform's connect result: 0 on success, -1 on failure.
    virtual int32_t Connect() = 0;
    virtual bool SendBuf(const uint8_t* Buf, int32_t Len) = 0;
    // The bytes received (owned by the socket, valid until its next receive),
    // or nullptr.
    virtual uint8_t* ReceiveBuf(int32_t& Len) = 0;
    // Waits up to Timeout whole seconds for the socket to become readable.
    virtual bool CanRead(int32_t Timeout) = 0;
    virtual std::string GetPort() = 0;
    virtual void SetHost(const std::string& Host) = 0;
    virtual std::string GetHost() = 0;
    virtual std::string GetErrorText() = 0;
    virtual platform::TSocket GetSocket() = 0;
    virtual void SetSocket(platform::TSocket Handle) = 0;
    virtual void SetPort(const std::string& Port) = 0;
    virtual void Close() = 0;
};

} // namespace kelvora
