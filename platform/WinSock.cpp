/*
 * Runs Windows Sockets calls on POSIX sockets. Each wrapper checks its arguments, calls the system
 * function, and on failure returns -1 with the reason left in errno or h_errno. WSAGetLastError
 * turns that reason into a Windows Sockets number through errnoRows or WsaErrorOfHErrno. Fail and
 * FailLookUp are how a wrapper records a rejection of its own; FailLookUp zeroes errno so that the
 * h_errno reason is the one read. select builds one pollfd per distinct handle with Entry, waits
 * in ppoll, then KeepReady shrinks each caller's set in place to its ready handles. Name look-ups
 * go through the resolver chosen at construction.
 */
#include "platform/WinSock.h"

#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

namespace {

// One errno value and its Windows Sockets number; WsaErrorOfErrno returns the number of the first
// row whose errnoValue matches.
struct ErrnoRow {
    int errnoValue;
    int wsaError;
};

// By name: WSAExxx for Exxx.  A few POSIX numbers that Windows Sockets
// reports under another name: EPERM as WSAEACCES, ENFILE as WSAEMFILE, ENOMEM
// as WSAENOBUFS, EPIPE (a send after shutdown or reset) as WSAESHUTDOWN, and
// ENOTTY (an ioctl on a descriptor that is no socket) as WSAENOTSOCK.
constexpr ErrnoRow errnoRows[] = {
    {EINTR, 10004},           {EBADF, 10009},           {EACCES, 10013},        {EPERM, 10013},
    {EFAULT, 10014},          {EINVAL, 10022},          {EMFILE, 10024},        {ENFILE, 10024},
    {EWOULDBLOCK, 10035},     {EAGAIN, 10035},          {EINPROGRESS, 10036},   {EALREADY, 10037},
    {ENOTSOCK, 10038},        {ENOTTY, 10038},          {EDESTADDRREQ, 10039},  {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},      {ENOPROTOOPT, 10042},     {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},      {EPFNOSUPPORT, 10046},  {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},      {ENETUNREACH, 10051},
    {ENETRESET, 10052},       {ECONNABORTED, 10053},    {ECONNRESET, 10054},    {ENOBUFS, 10055},
    {ENOMEM, 10055},          {EISCONN, 10056},         {ENOTCONN, 10057},      {ESHUTDOWN, 10058},
    {EPIPE, 10058},           {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},     {ECONNREFUSED, 10061},
    {ELOOP, 10062},           {ENAMETOOLONG, 10063},    {EHOSTDOWN, 10064},     {EHOSTUNREACH, 10065},
    {ENOTEMPTY, 10066},       {EUSERS, 10068},          {EDQUOT, 10069},        {ESTALE, 10070},
    {EREMOTE, 10071},
};

// Records e as the calling thread's errno, so the next WSAGetLastError maps it, and gives the -1
// every failing wrapper returns.
int Fail(int e)
{
    errno = e;
    return SOCKET_ERROR;
}

// A failed look-up leaves its reason in h_errno; errno 0 tells
// WSAGetLastError to read h_errno.
void FailLookUp(int h)
{
    // Without this, an errno left over from an earlier call would be reported instead of the
    // look-up's reason.
    errno = 0;
    h_errno = h;
}

// getpeername and getsockname: the address into a buffer at least as large
// as an IPv4 one, its length back.
int AddressOf(int (*call)(int, sockaddr*, socklen_t*), TSocket s, sockaddr_in* name, int* namelen)
{
    // A buffer shorter than sockaddr_in, or a missing one, fails as EFAULT before the system is
    // asked.
    if (!name || !namelen || *namelen < int(sizeof(sockaddr_in)))
        return Fail(EFAULT);
    // The system call reads len as the buffer's size and writes back the length of the address it
    // stored.
    socklen_t len = socklen_t(*namelen);
    if (call(s, reinterpret_cast<sockaddr*>(name), &len) != 0)
        return SOCKET_ERROR;
    *namelen = int(len);
    return 0;
}

// The one pollfd of a handle: the events of every set it is in are merged.
pollfd* Entry(std::vector<pollfd>& fds, TSocket s)
{
    // Linear search; a handle that is in both the read set and the write set gets POLLIN|POLLOUT
    // in one entry, so poll sees it once.
    for (auto& p : fds)
        if (p.fd == s)
            return &p;
    fds.push_back(pollfd{s, 0, 0});
    return &fds.back();
}

// Keeps in set only the handles whose events are among ready; gives the
// count kept.
int KeepReady(FdSet* set, const std::vector<pollfd>& fds, short ready)
{
    // A set not passed adds nothing to select's count.
    if (!set)
        return 0;
    unsigned kept = 0;
    // Compaction in place: kept never passes i, so each handle is written at or before its own
    // slot. With {5, 7, 9} and only 7 ready, fd_array[0] becomes 7 and fd_count 1.
    for (unsigned i = 0; i < set->fd_count; ++i) {
        TSocket s = set->fd_array[i];
        for (const auto& p : fds)
            if (p.fd == s && (p.revents & ready)) {
                set->fd_array[kept++] = s;
                break;
            }
    }
    set->fd_count = kept;
    return int(kept);
}

} // namespace

void FdZero(FdSet& set) { set.fd_count = 0; }

void FdAdd(TSocket s, FdSet& set)
{
    // Duplicates and additions to a full set are dropped without a report.
    if (FdIsSet(s, set) || set.fd_count >= FdSet::Capacity)
        return;
    set.fd_array[set.fd_count++] = s;
}

bool FdIsSet(TSocket s, const FdSet& set)
{
    // Also bounded by Capacity, so an fd_count set too large by hand cannot read past fd_array.
    for (unsigned i = 0; i < set.fd_count && i < FdSet::Capacity; ++i)
        if (set.fd_array[i] == s)
            return true;
    return false;
}

// Zero means no error, so 0 is returned rather than WSASYSCALLFAILURE.
int WsaErrorOfErrno(int e)
{
    if (e == 0)
        return 0;
    // Where two names share one value (EAGAIN and EWOULDBLOCK on many systems), both rows give the
    // same number, so the first match is right.
    for (const auto& row : errnoRows)
        if (row.errnoValue == e)
            return row.wsaError;
    return WinSock::WSASYSCALLFAILURE;
}

int WsaErrorOfHErrno(int h)
{
    // Only the four resolver reasons are known; any other value, such as an h_errno set by an
    // unrelated call, gives WSASYSCALLFAILURE.
    switch (h) {
    case 0: return 0;
    case HOST_NOT_FOUND: return 11001;
    case TRY_AGAIN: return 11002;
    case NO_RECOVERY: return 11003;
    case NO_DATA: return 11004;
    default: return WinSock::WSASYSCALLFAILURE;
    }
}

Resolver::HostResult SystemResolver::LookUpHost(const std::string& name) const
{
    HostResult result;
    addrinfo hints{};
    // IPv4 only, and one socket type, so getaddrinfo lists each address once rather than once per
    // stream, datagram and raw socket.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    // The canonical name becomes h_name; without it gethostbyname falls back to the name asked
    // for.
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    int rc = getaddrinfo(name.c_str(), nullptr, &hints, &list);
    // On failure no list was allocated, so returning here frees nothing.
    if (rc != 0) {
        switch (rc) {
        case EAI_NONAME: result.error = HOST_NOT_FOUND; break;
        case EAI_AGAIN: result.error = TRY_AGAIN; break;
#ifdef EAI_NODATA
        case EAI_NODATA: result.error = NO_DATA; break;
#endif
#ifdef EAI_ADDRFAMILY
        case EAI_ADDRFAMILY: result.error = NO_DATA; break;
#endif
        // Any other getaddrinfo failure, including a system error, is reported as NO_RECOVERY.
        default: result.error = NO_RECOVERY; break;
        }
        return result;
    }
    for (addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_family != AF_INET || !a->ai_addr)
            continue;
        // The canonical name is taken from the first entry that carries one.
        if (result.name.empty() && a->ai_canonname)
            result.name = a->ai_canonname;
        in_addr addr = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr;
        // Duplicates are skipped while the first-seen order is kept, so the preferred address
        // stays first.
        bool known = false;
        for (const auto& k : result.addresses)
            known = known || k.s_addr == addr.s_addr;
        if (!known)
            result.addresses.push_back(addr);
    }
    freeaddrinfo(list);
    // A name that resolves to no IPv4 address at all is reported as NO_DATA, matching HostResult's
    // rule that addresses are empty only with an error.
    if (result.addresses.empty())
        result.error = NO_DATA;
    return result;
}

std::optional<uint16_t> SystemResolver::LookUpService(const std::string& name) const
{
    servent entry{};
    servent* found = nullptr;
    char buffer[1024];
    // A null protocol matches any protocol. A nonzero return, such as a buffer too small for the
    // entry, and a missing entry both give nothing.
    if (getservbyname_r(name.c_str(), nullptr, &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return std::nullopt;
    // s_port is already in network byte order; it is only narrowed to 16 bits.
    return uint16_t(found->s_port);
}

WinSock::WinSock() : resolver_(systemResolver_) {}

WinSock::WinSock(const Resolver& resolver) : resolver_(resolver) {}

int WinSock::WSAStartup(uint16_t versionRequested, WSAData* data)
{
    // The version word holds major in its low byte. For example, MakeWord(2, 0) is 0x0002, so
    // major 2 and minor 0; that is served and echoed as is. A request of 3.0 is capped to 0x0202,
    // and 1.0 fails.
    const uint16_t highest = MakeWord(2, 2);
    uint8_t major = versionRequested & 0xFF;
    uint8_t minor = versionRequested >> 8;
    if (major < 1 || (major == 1 && minor < 1))
        return WSAVERNOTSUPPORTED;
    if (!data)
        return 10014;  // WSAEFAULT
    data->wVersion = (major > 2 || (major == 2 && minor > 2)) ? highest : versionRequested;
    data->wHighVersion = highest;
    data->szDescription = "POSIX sockets";
    return 0;
}

int WinSock::WSAGetLastError() const
{
    // errno comes first; a look-up failure zeroes it through FailLookUp, which sends the reading
    // to h_errno.
    int e = errno;
    if (e != 0)
        return WsaErrorOfErrno(e);
    return WsaErrorOfHErrno(h_errno);
}

TSocket WinSock::socket(int af, int type, int protocol)
{
    // SOCK_CLOEXEC keeps sockets from passing into programs started by exec. A failure returns -1,
    // which is INVALID_SOCKET.
    return ::socket(af, type | SOCK_CLOEXEC, protocol);
}

int WinSock::closesocket(TSocket s)
{
    // INVALID_SOCKET and other negative handles are rejected without a system call.
    if (s < 0)
        return Fail(ENOTSOCK);
    return ::close(s);
}

int WinSock::bind(TSocket s, const sockaddr_in* name, int namelen)
{
    if (!name || namelen < int(sizeof(sockaddr_in)))
        return Fail(EFAULT);
    return ::bind(s, reinterpret_cast<const sockaddr*>(name), socklen_t(namelen));
}

int WinSock::connect(TSocket s, const sockaddr_in* name, int namelen)
{
    if (!name || namelen < int(sizeof(sockaddr_in)))
        return Fail(EFAULT);
    if (::connect(s, reinterpret_cast<const sockaddr*>(name), socklen_t(namelen)) == 0)
        return 0;
    // Any failure other than an interruption, for example EINPROGRESS on a non-blocking socket, is
    // returned as it stands.
    if (errno != EINTR)
        return SOCKET_ERROR;
    // Interrupted: the connection goes on being made; wait for its outcome.
    pollfd p{s, POLLOUT, 0};
    int rc;
    // POLLOUT is raised both when the connection is made and when it fails; SO_ERROR below tells
    // which.
    do
        rc = ::poll(&p, 1, -1);
    while (rc < 0 && errno == EINTR);
    if (rc < 0)
        return SOCKET_ERROR;
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
        return SOCKET_ERROR;
    // The pending socket error becomes errno, so WSAGetLastError reports, for example,
    // ECONNREFUSED.
    return error ? Fail(error) : 0;
}

int WinSock::shutdown(TSocket s, int how)
{
    return ::shutdown(s, how);
}

int WinSock::getpeername(TSocket s, sockaddr_in* name, int* namelen)
{
    return AddressOf(::getpeername, s, name, namelen);
}

int WinSock::getsockname(TSocket s, sockaddr_in* name, int* namelen)
{
    return AddressOf(::getsockname, s, name, namelen);
}

in_addr_t WinSock::inet_addr(const std::string& cp)
{
    return ::inet_addr(cp.c_str());
}

std::string WinSock::inet_ntoa(in_addr in)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &in, text, sizeof text);
    return text;
}

std::optional<HostEnt> WinSock::gethostbyname(const std::string& name)
{
    Resolver::HostResult r = resolver_.LookUpHost(name);
    // An error-free result without addresses, as a test resolver may give, still fails, as
    // NO_DATA.
    if (r.error != 0 || r.addresses.empty()) {
        FailLookUp(r.error != 0 ? r.error : NO_DATA);
        return std::nullopt;
    }
    return HostEnt{r.name.empty() ? name : r.name, r.addresses};
}

std::optional<ServEnt> WinSock::getservbyname(const std::string& name)
{
    std::optional<uint16_t> port = resolver_.LookUpService(name);
    if (!port) {
        // A failed service look-up carries no reason, so it is always reported as NO_DATA.
        FailLookUp(NO_DATA);
        return std::nullopt;
    }
    return ServEnt{name, *port};
}

int WinSock::select(FdSet* readfds, FdSet* writefds, FdSet* exceptfds, const timeval* timeout)
{
    // A hang-up or error counts as readable, so a following recv returns 0 or the failure. POLLERR
    // also makes a failed connect show as writable.
    constexpr short readable = POLLIN | POLLHUP | POLLERR;
    constexpr short writable = POLLOUT | POLLERR;
    constexpr short exceptional = POLLPRI;

    std::vector<pollfd> fds;
    unsigned total = 0;
    // Only the requested events are polled; POLLHUP and POLLERR are reported even when not asked
    // for.
    for (auto [set, events] : {std::pair{readfds, short(POLLIN)}, std::pair{writefds, short(POLLOUT)},
                               std::pair{exceptfds, short(POLLPRI)}}) {
        if (!set)
            continue;
        // A count beyond Capacity fails the whole call before any wait.
        if (set->fd_count > FdSet::Capacity)
            return Fail(EINVAL);
        for (unsigned i = 0; i < set->fd_count; ++i) {
            if (set->fd_array[i] < 0)
                return Fail(ENOTSOCK);
            Entry(fds, set->fd_array[i])->events |= events;
        }
        // Handles are counted per set before merging, so only a call with every set missing or
        // empty gets EINVAL.
        total += set->fd_count;
    }
    if (total == 0)
        return Fail(EINVAL);
    timespec wait{};
    if (timeout) {
        if (timeout->tv_sec < 0 || timeout->tv_usec < 0)
            return Fail(EINVAL);
        // Whole seconds inside tv_usec are carried over. For example, tv_sec 1 and tv_usec 2500000
        // give 3 s and 500000000 ns.
        wait.tv_sec = timeout->tv_sec + timeout->tv_usec / 1000000;
        wait.tv_nsec = (timeout->tv_usec % 1000000) * 1000;
    }
    // A signal restarts the wait from its beginning: the only signals the
    // programs take are the rare requests to close.
    int rc;
    do {
        // A fresh copy on each pass, so every restarted wait gets the full time.
        timespec left = wait;
        rc = ::ppoll(fds.data(), nfds_t(fds.size()), timeout ? &left : nullptr, nullptr);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0)
        return SOCKET_ERROR;
    // One closed or unknown descriptor fails the whole call with EBADF, and no set is changed.
    for (const auto& p : fds)
        if (p.revents & POLLNVAL)
            return Fail(EBADF);
    // A handle ready in two sets counts twice, the same as in Windows Sockets.
    return KeepReady(readfds, fds, readable) + KeepReady(writefds, fds, writable) +
           KeepReady(exceptfds, fds, exceptional);
}

int WinSock::ioctlsocket(TSocket s, unsigned long cmd, uint32_t* argp)
{
    if (!argp)
        return Fail(EFAULT);
    // Both ioctl requests take an int, so the caller's 32-bit value is passed through this local.
    int value = 0;
    if (cmd == FIONREAD) {
        if (::ioctl(s, FIONREAD, &value) != 0)
            return SOCKET_ERROR;
        *argp = uint32_t(value);
        return 0;
    }
    if (cmd == FIONBIO) {
        // Any nonzero argument turns non-blocking mode on, and 0 turns it off.
        value = *argp != 0;
        return ::ioctl(s, FIONBIO, &value) == 0 ? 0 : SOCKET_ERROR;
    }
    // Any other command fails with EINVAL, and no system call is made.
    return Fail(EINVAL);
}

int WinSock::recv(TSocket s, uint8_t* buf, int len, int flags)
{
    // A negative length would become a huge size_t, so it is rejected here.
    if (len < 0)
        return Fail(EINVAL);
    ssize_t n;
    do
        n = ::recv(s, buf, size_t(len), flags);
    while (n < 0 && errno == EINTR);
    // n is at most len, so it fits in an int; -1 leaves the errno of the failing recv.
    return int(n);
}

int WinSock::recvfrom(TSocket s, uint8_t* buf, int len, int flags, sockaddr_in* from, int* fromlen)
{
    if (len < 0)
        return Fail(EINVAL);
    // The address buffer is checked only when one is passed; with no from, fromlen is ignored.
    if (from && (!fromlen || *fromlen < int(sizeof(sockaddr_in))))
        return Fail(EFAULT);
    socklen_t flen = from ? socklen_t(*fromlen) : 0;
    ssize_t n;
    do
        n = ::recvfrom(s, buf, size_t(len), flags, reinterpret_cast<sockaddr*>(from), from ? &flen : nullptr);
    while (n < 0 && errno == EINTR);
    // fromlen is changed only on success.
    if (n >= 0 && from)
        *fromlen = int(flen);
    return int(n);
}

int WinSock::send(TSocket s, const uint8_t* buf, int len, int flags)
{
    if (len < 0)
        return Fail(EINVAL);
    ssize_t n;
    do
        n = ::send(s, buf, size_t(len), flags | MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return int(n);
}

int WinSock::sendto(TSocket s, const uint8_t* buf, int len, int flags, const sockaddr_in* to, int tolen)
{
    if (len < 0)
        return Fail(EINVAL);
    // Unlike recvfrom, a destination is required.
    if (!to || tolen < int(sizeof(sockaddr_in)))
        return Fail(EFAULT);
    ssize_t n;
    do
        n = ::sendto(s, buf, size_t(len), flags | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(to),
                     socklen_t(tolen));
    while (n < 0 && errno == EINTR);
    return int(n);
}

} // namespace platform
