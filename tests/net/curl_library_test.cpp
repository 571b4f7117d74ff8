// A function that libcurl lacks, or all of them when it cannot be loaded, fails as libcurl does when it cannot start.
#include <gtest/gtest.h>

#include <string_view>

#include "net/curl_library.h"

namespace tarv {
namespace {

// A Library that was never loaded holds no functions, so each lookup yields the Failure
// replacement for the signature it was given. The expected value follows the return type: an error
// code for the easy and multi calls, null for a new multi handle, and a readable text for
// curl_easy_strerror. Null handles do as arguments because no libcurl code is reached.
TEST(CurlLibrary, AMissingFunctionFailsAsLibcurlDoesWhenItCannotStart) {
    const platform::Library none;
    using Failure = CurlLibrary::Failure;
    EXPECT_EQ((platform::function_or_failing<Failure, decltype(curl_easy_perform)>(none, "curl_easy_perform")(nullptr)),
              CURLE_FAILED_INIT);
    // curl_easy_setopt is variadic, so its replacement must also be callable with an option value
    // behind the named parameters.
    EXPECT_EQ((platform::function_or_failing<Failure, decltype(curl_easy_setopt)>(none, "curl_easy_setopt")(
                  nullptr, CURLOPT_VERBOSE, 1L)),
              CURLE_FAILED_INIT);
    EXPECT_EQ((platform::function_or_failing<Failure, decltype(curl_multi_init)>(none, "curl_multi_init")()), nullptr);
    EXPECT_EQ((platform::function_or_failing<Failure, decltype(curl_multi_add_handle)>(none, "curl_multi_add_handle")(
                  nullptr, nullptr)),
              CURLM_INTERNAL_ERROR);
    EXPECT_STREQ(
        (platform::function_or_failing<Failure, decltype(curl_easy_strerror)>(none, "curl_easy_strerror")(CURLE_OK)),
        "libcurl could not be loaded");
    // This one returns void, so all there is to check is that the call comes back.
    platform::function_or_failing<Failure, decltype(curl_slist_free_all)>(none, "curl_slist_free_all")(nullptr);
    // Here a library is named and only the function is absent, so failure is decided for each
    // function.
    const platform::Library loaded_curl = platform::Library::load("libcurl.so.4");
    EXPECT_EQ(
        (platform::function_or_failing<Failure, decltype(curl_easy_perform)>(loaded_curl, "no_such_function")(nullptr)),
        CURLE_FAILED_INIT);
}

}  // namespace
}  // namespace tarv
