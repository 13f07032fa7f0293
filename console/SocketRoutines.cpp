/*
 * Starts the sockets library and turns host and port texts typed by the user into an address and a
 * port in network byte order, each with the text to show for it. Both conversions trim blanks
 * first, answer false on text that trims to nothing, try the numeric form before a lookup through
 * the WinSock wrapper, and raise platform::Exception when neither works.
 */
#include "console/SocketRoutines.h"

#include <arpa/inet.h>

#include <cstdio>

#include "platform/Exception.h"

namespace kelvora {

void StartWinSock(platform::WinSock& sockets)
{
    platform::WSAData data;
    // MakeWord(1, 1) asks for version 1.1; any non-zero result is an error code, carried in the
    // raised text, e.g. a result of 10 gives "WSAStartup error #10".
    int result = sockets.WSAStartup(platform::MakeWord(1, 1), &data);
    if (result != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "WSAStartup error #%d", result);
        throw platform::Exception(text);
    }
}

bool IsNumeric(const std::string& S)
{
    if (S.empty())
        return false;
    for (char c : S)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::string TrimBlanks(const std::string& text)
{
    // Every byte at or below the space, control characters included, counts as blank; the unsigned
    // cast keeps bytes of 128 and up from counting as blank. All-blank text trims to empty.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool HostTextToAddress(platform::WinSock& sockets, const std::string& Host, in_addr_t& address,
                       std::string& text)
{
    std::string trimmed = TrimBlanks(Host);
    if (trimmed.empty())
        return false;
    in_addr_t dotted = sockets.inet_addr(trimmed);
    if (dotted != INADDR_NONE) {
        address = dotted;
        text = trimmed;
        return true;
    }
    std::optional<platform::HostEnt> host = sockets.gethostbyname(trimmed);
    if (!host || host->h_addr_list.empty())
        throw platform::Exception("Invalid address: " + trimmed);
    address = host->h_addr_list.front().s_addr;
    // The text kept is the resolved address in dotted form, not the name that was typed.
    text = sockets.inet_ntoa(host->h_addr_list.front());
    return true;
}

bool PortTextToPort(platform::WinSock& sockets, const std::string& Port, uint16_t& port, std::string& text)
{
    std::string trimmed = TrimBlanks(Port);
    if (trimmed.empty())
        return false;
    if (IsNumeric(trimmed)) {
        unsigned long value = 0;
        // The range is checked after each digit, so a long run of digits raises before value can
        // overflow: "65536" raises on its last digit, while "0080" gives 80 and keeps "0080" as
        // its text.
        for (char c : trimmed) {
            value = value * 10 + unsigned(c - '0');
            if (value > 65535)
                throw platform::Exception("Port number out of range: " + trimmed);
        }
        port = htons(uint16_t(value));
        text = trimmed;
        return true;
    }
    std::optional<platform::ServEnt> service = sockets.getservbyname(trimmed);
    if (!service)
        throw platform::Exception("Invalid port: " + trimmed);
    // s_port already holds network byte order, so it is stored as is; only the shown text is
    // converted back with ntohs.
    port = service->s_port;
    text = std::to_string(ntohs(service->s_port));
    return true;
}

} // namespace kelvora
