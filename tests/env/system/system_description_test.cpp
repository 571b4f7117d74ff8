/*
 * The system description is checked against its sources, uname, the version table and the
 * resolver, rather than against fixed texts, so the test holds on any host. The host name test
 * sets QRV_HOSTNAME and removes it at the end, because the variable would otherwise stay for later
 * tests of the process.
 */
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include "env/system/host_names.h"
#include "env/system/system_description.h"
#include "env/system/version.h"
#include "platform/host_address.h"
#include "util/strings.h"

namespace tarv {
namespace {

TEST(SystemDescription, TellsWhatUnameAndTheVersionTableTell) {
    utsname system{};
    ASSERT_EQ(::uname(&system), 0);
    const SystemDescription description = describe_system();
    EXPECT_EQ(description.os_name, system.sysname);
    EXPECT_EQ(description.os_version, system.release);
    EXPECT_EQ(description.release, version_field(kVersionRelease));
    EXPECT_EQ(description.port_version, version_field(kVersionPortNumber));
    EXPECT_EQ(description.built_on, version_field(kVersionOsRelease));

    // The first address of the host's own name, dotted, or nothing when the name does not resolve.
    const auto address = platform::address_of_host(get_host_name());
    if (!address) {
        EXPECT_EQ(description.host_address, "");
    } else {
        // The highest byte comes first: 0x7F000001 gives 127.0.0.1. Shifts bind tighter than the
        // mask, so each byte is moved down before it is cut to eight bits.
        EXPECT_EQ(description.host_address, formatted("%u.%u.%u.%u", *address >> 24, *address >> 16 & 0xFF,
                                                      *address >> 8 & 0xFF, *address & 0xFF));
    }
}

TEST(HostName, AChosenNameWinsAndIsCutToWhatItsBufferHolds) {
    ::setenv("QRV_HOSTNAME", std::string(300, 'h').c_str(), 1);
    EXPECT_EQ(get_host_name(), std::string(255, 'h'));
    ::setenv("QRV_HOSTNAME", "", 1);
    // An empty variable counts as no choice, and the host's own name is used.
    EXPECT_NE(get_host_name(), "");
    ::unsetenv("QRV_HOSTNAME");
}

}  // namespace
}  // namespace tarv
