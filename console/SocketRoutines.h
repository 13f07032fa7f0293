#pragma once
// Unit routines of the socket classes: the start of the sockets library, the
// decimal-number test, and the conversions of host and port texts that the
// socket wrapper and the datagram socket share.
#include <cstdint>
#include <string>

#include "platform/WinSock.h"

namespace kelvora {

// Starts the sockets library, asking for version 1.1; a refusal raises
// "WSAStartup error #<result>".  Runs once at program start.
void StartWinSock(platform::WinSock& sockets);

// True for a non-empty text of the digits '0' to '9' only.
bool IsNumeric(const std::string& S);

// The text without the characters up to the blank (blanks and control
// characters) at either end.
std::string TrimBlanks(const std::string& text);

// A host text as an address.  Empty text: nothing (false).  A dotted address
// keeps the text as typed; the all-ones address converts like a failed
// conversion, so it and host names are looked up, and the text becomes the
// first address as dotted text.  A name that does not resolve raises
// "Invalid address: " + the trimmed text.
bool HostTextToAddress(platform::WinSock& sockets, const std::string& Host, in_addr_t& address,
                       std::string& text);

// A port text as a port in network byte order.  Empty text: nothing (false).
// Digits give their value, the text kept as typed (leading zeros too); above
// 65535 raises "Port number out of range: " + the text.  Anything else is a
// service name for any protocol, the text becoming its port number; an
// unknown one raises "Invalid port: " + the text.
bool PortTextToPort(platform::WinSock& sockets, const std::string& Port, uint16_t& port, std::string& text);

} // namespace kelvora
