// libcurl, loaded at its first use: most programs make no transfer, and loading it with the libraries that it needs
// takes longer than the rest of a program's start. Where the library or one of its functions is missing, the function
// fails as libcurl's own does when it cannot start.
#pragma once

#include <curl/curl.h>

#include "platform/library.h"

namespace tarv {

struct CurlLibrary {
    /// The failing functions' answers.
    struct Failure {
        template <class Result>
        static Result of() {
            if constexpr (std::is_same_v<Result, CURLcode>)
                return CURLE_FAILED_INIT;
            else if constexpr (std::is_same_v<Result, CURLMcode>)
                return CURLM_INTERNAL_ERROR;
            else if constexpr (std::is_same_v<Result, const char*>)
                return "libcurl could not be loaded";
            else if constexpr (!std::is_void_v<Result>)
                return Result{};
        }
    };
    template <class Function>
    Function* find(const char* name) const {
        return platform::function_or_failing<Failure, Function>(library, name);
    }

    platform::Library library = platform::Library::load("libcurl.so.4");
    decltype(curl_global_init_mem)* global_init_mem = find<decltype(curl_global_init_mem)>("curl_global_init_mem");
    decltype(curl_global_cleanup)* global_cleanup = find<decltype(curl_global_cleanup)>("curl_global_cleanup");
    decltype(curl_easy_init)* easy_init = find<decltype(curl_easy_init)>("curl_easy_init");
    decltype(curl_easy_cleanup)* easy_cleanup = find<decltype(curl_easy_cleanup)>("curl_easy_cleanup");
    decltype(curl_easy_duphandle)* easy_duphandle = find<decltype(curl_easy_duphandle)>("curl_easy_duphandle");
    decltype(curl_easy_reset)* easy_reset = find<decltype(curl_easy_reset)>("curl_easy_reset");
    decltype(curl_easy_setopt)* easy_setopt = find<decltype(curl_easy_setopt)>("curl_easy_setopt");
    decltype(curl_easy_getinfo)* easy_getinfo = find<decltype(curl_easy_getinfo)>("curl_easy_getinfo");
    decltype(curl_easy_perform)* easy_perform = find<decltype(curl_easy_perform)>("curl_easy_perform");
    decltype(curl_easy_strerror)* easy_strerror = find<decltype(curl_easy_strerror)>("curl_easy_strerror");
    decltype(curl_multi_init)* multi_init = find<decltype(curl_multi_init)>("curl_multi_init");
    decltype(curl_multi_cleanup)* multi_cleanup = find<decltype(curl_multi_cleanup)>("curl_multi_cleanup");
    decltype(curl_multi_setopt)* multi_setopt = find<decltype(curl_multi_setopt)>("curl_multi_setopt");
    decltype(curl_multi_add_handle)* multi_add_handle = find<decltype(curl_multi_add_handle)>("curl_multi_add_handle");
    decltype(curl_multi_remove_handle)* multi_remove_handle =
        find<decltype(curl_multi_remove_handle)>("curl_multi_remove_handle");
    decltype(curl_multi_assign)* multi_assign = find<decltype(curl_multi_assign)>("curl_multi_assign");
    decltype(curl_multi_info_read)* multi_info_read = find<decltype(curl_multi_info_read)>("curl_multi_info_read");
    decltype(curl_multi_perform)* multi_perform = find<decltype(curl_multi_perform)>("curl_multi_perform");
    decltype(curl_multi_socket_action)* multi_socket_action =
        find<decltype(curl_multi_socket_action)>("curl_multi_socket_action");
// The runtime keeps the call that its own interface has always made.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    decltype(curl_multi_socket_all)* multi_socket_all = find<decltype(curl_multi_socket_all)>("curl_multi_socket_all");
#pragma GCC diagnostic pop
    decltype(curl_multi_strerror)* multi_strerror = find<decltype(curl_multi_strerror)>("curl_multi_strerror");
    decltype(curl_slist_append)* slist_append = find<decltype(curl_slist_append)>("curl_slist_append");
    decltype(curl_slist_free_all)* slist_free_all = find<decltype(curl_slist_free_all)>("curl_slist_free_all");
};

/// The one instance, loaded at the first call.
const CurlLibrary& curl_library();

}  // namespace tarv
