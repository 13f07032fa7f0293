// The host's own addresses: all of loopback without asking, the listed
// interface addresses, and a list that is read again once it is old.
#include "platform/HostAddresses.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

namespace {

// Parses dotted text with inet_addr into the network-byte-order form that both the reader lambdas
// return and IsOwn takes.
in_addr_t A(const char* text) { return inet_addr(text); }

TEST(HostAddresses, LoopbackAndTheListedAddressesAreOwn)
{
    // Counts how often the reader lambda runs, so the test can show that all nine IsOwn calls
    // within the one-hour age are answered from a single read.
    int reads = 0;
    platform::HostAddresses own(
        [&] {
            ++reads;
            return std::vector<in_addr_t>{A("10.1.2.3"), A("192.0.2.7")};
        },
        std::chrono::hours(1));
    struct Row {
        const char* address;
        bool own;
    } rows[] = {
        {"127.0.0.1", true},       {"127.0.0.3", true},  {"127.255.255.254", true},
        {"10.1.2.3", true},        {"192.0.2.7", true},  {"10.1.2.4", false},
        {"128.0.0.1", false},      {"126.255.255.255", false}, {"0.0.0.0", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(own.IsOwn(A(r.address)), r.own) << r.address;
    EXPECT_EQ(reads, 1) << "the list is read once while it is young";
}

TEST(HostAddresses, AnOldListIsReadAgain)
{
    std::vector<in_addr_t> interfaces{A("10.1.2.3")};
    platform::HostAddresses young([&] { return interfaces; }, std::chrono::hours(1));
    // A zero age makes the list old at once, so every IsOwn call on this object runs the reader
    // again and sees the vector as it is now.
    platform::HostAddresses old([&] { return interfaces; }, std::chrono::milliseconds(0));
    EXPECT_TRUE(young.IsOwn(A("10.1.2.3")));
    EXPECT_TRUE(old.IsOwn(A("10.1.2.3")));
    interfaces = {A("10.9.9.9")};  // the host changed its address
    EXPECT_TRUE(young.IsOwn(A("10.1.2.3")));
    EXPECT_FALSE(old.IsOwn(A("10.1.2.3")));
    EXPECT_TRUE(old.IsOwn(A("10.9.9.9")));
}

TEST(HostAddresses, TheSystemListsItsLoopbackInterface)
{
    const std::vector<in_addr_t> listed = platform::HostAddresses::SystemAddresses();
    EXPECT_NE(std::find(listed.begin(), listed.end(), A("127.0.0.1")), listed.end());
}

} // namespace
