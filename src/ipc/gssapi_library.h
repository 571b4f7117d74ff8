// The system's GSSAPI library, loaded at the first logon without a password: few programs make one, and the library
// brings Kerberos and the libraries that that needs, whose loading every program would pay for as it starts. Where the
// library or one of its functions is missing, the function fails with GSS_S_UNAVAILABLE.
#pragma once

#include <gssapi/gssapi_ext.h>
#include <gssapi/gssapi_krb5.h>

#include "platform/library.h"

namespace tarv {

struct GssapiLibrary {
    /// The failing functions' answer.
    struct Failure {
        template <class Result>
        static Result of() {
            return GSS_S_UNAVAILABLE;
        }
    };

    template <class Function>
    Function* find(const char* name) const {
        return platform::function_or_failing<Failure, Function>(library, name);
    }

    platform::Library library = platform::Library::load("libgssapi_krb5.so.2");
    decltype(::gss_accept_sec_context)* accept_sec_context =
        find<decltype(::gss_accept_sec_context)>("gss_accept_sec_context");
    decltype(::gss_acquire_cred)* acquire_cred = find<decltype(::gss_acquire_cred)>("gss_acquire_cred");
    decltype(::gss_delete_sec_context)* delete_sec_context =
        find<decltype(::gss_delete_sec_context)>("gss_delete_sec_context");
    decltype(::gss_display_name)* display_name = find<decltype(::gss_display_name)>("gss_display_name");
    decltype(::gss_display_status)* display_status = find<decltype(::gss_display_status)>("gss_display_status");
    decltype(::gss_import_name)* import_name = find<decltype(::gss_import_name)>("gss_import_name");
    decltype(::gss_indicate_mechs)* indicate_mechs = find<decltype(::gss_indicate_mechs)>("gss_indicate_mechs");
    decltype(::gss_init_sec_context)* init_sec_context = find<decltype(::gss_init_sec_context)>("gss_init_sec_context");
    decltype(::gss_localname)* localname = find<decltype(::gss_localname)>("gss_localname");
    decltype(::gss_release_buffer)* release_buffer = find<decltype(::gss_release_buffer)>("gss_release_buffer");
    decltype(::gss_release_cred)* release_cred = find<decltype(::gss_release_cred)>("gss_release_cred");
    decltype(::gss_release_name)* release_name = find<decltype(::gss_release_name)>("gss_release_name");
    decltype(::gss_release_oid_set)* release_oid_set = find<decltype(::gss_release_oid_set)>("gss_release_oid_set");
    decltype(::gss_test_oid_set_member)* test_oid_set_member =
        find<decltype(::gss_test_oid_set_member)>("gss_test_oid_set_member");
};

/// The one instance, loaded at the first call.
const GssapiLibrary& gssapi_library();

}  // namespace tarv
