#include "driver/db2/calls/library.h"

#include <atomic>
#include <thread>

#include "driver/db2/db2_test.h"
#include "platform/library.h"
#include "platform/process.h"
#include "platform/system.h"

namespace tarv::driver::test {
namespace {

constexpr const char* kTlsSwitch = "GNUTLS_NO_IMPLICIT_INIT";

using CallLevelLibrary = Db2Test;

// The TLS library that comes with libpq is not started by the load; a library that calls it starts it itself, as the
// directory and printing libraries do, and the switch that left the start out is gone again.
TEST_F(CallLevelLibrary, LeavesTheStartOfTheTlsLibraryThatItBringsToThoseThatCallIt) {
    platform::unset_variable(kTlsSwitch);
    ASSERT_EQ(attach(), 0) << environment.logs();
    ASSERT_NE(db2_cli.SQLConnect, nullptr);
    EXPECT_EQ(platform::get_variable(kTlsSwitch), nullptr);

    const platform::Library tls = platform::Library::load("libgnutls.so.30");
    ASSERT_TRUE(tls) << platform::Library::last_failure();
    const auto start = reinterpret_cast<int (*)()>(tls.find("gnutls_global_init"));
    const auto make = reinterpret_cast<int (*)(void**)>(tls.find("gnutls_certificate_allocate_credentials"));
    const auto free = reinterpret_cast<void (*)(void*)>(tls.find("gnutls_certificate_free_credentials"));
    const auto end = reinterpret_cast<void (*)()>(tls.find("gnutls_global_deinit"));
    ASSERT_TRUE(start && make && free && end);
    ASSERT_EQ(start(), 0);
    void* credentials = nullptr;
    EXPECT_EQ(make(&credentials), 0);
    ASSERT_NE(credentials, nullptr);
    free(credentials);
    end();
}

// The environment is the process's: while another thread runs, which could read it or start a program with it, the
// load leaves it alone, and the TLS library starts as it is loaded.
TEST_F(CallLevelLibrary, LeavesTheEnvironmentAloneWhileAnotherThreadRuns) {
    platform::unset_variable(kTlsSwitch);
    std::atomic<bool> reading = false;
    std::atomic<bool> done = false;
    bool seen = false;
    std::thread reader([&] {
        reading = true;
        while (!done) seen = seen || platform::get_variable(kTlsSwitch) != nullptr;
    });
    while (!reading) std::this_thread::yield();
    EXPECT_FALSE(platform::only_thread());
    const int attached = attach();
    done = true;
    reader.join();
    ASSERT_EQ(attached, 0) << environment.logs();
    ASSERT_NE(db2_cli.SQLConnect, nullptr);
    EXPECT_FALSE(seen);
    EXPECT_EQ(platform::get_variable(kTlsSwitch), nullptr);
}

TEST_F(CallLevelLibrary, KeepsTheTlsLibrarysSwitchAsItWasSet) {
    ASSERT_TRUE(platform::set_variable(kTlsSwitch, "0"));
    ASSERT_EQ(attach(), 0) << environment.logs();
    ASSERT_NE(platform::get_variable(kTlsSwitch), nullptr);
    EXPECT_STREQ(platform::get_variable(kTlsSwitch), "0");
    platform::unset_variable(kTlsSwitch);
}

}  // namespace
}  // namespace tarv::driver::test
