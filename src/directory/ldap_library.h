// OpenLDAP's client library, loaded at the first connection: few programs open one, and loading it with the libraries
// that it needs takes longer than the rest of a program's start. Where the library or one of its functions is missing,
// the function fails with LDAP_NOT_SUPPORTED, or gives nothing.
#pragma once

#include <ldap.h>
#include <ldap_schema.h>

#include "platform/library.h"

namespace tarv {

struct LdapLibrary {
    /// The failing functions' answers.
    struct Failure {
        template <class Result>
        static Result of() {
            if constexpr (std::is_same_v<Result, int>)
                return LDAP_NOT_SUPPORTED;
            else if constexpr (!std::is_void_v<Result>)
                return Result{};
        }
    };
    /// What LDAP_OPT_ON stands for, which names a variable of the library: a boolean option is on for any pointer but
    /// null.
    static constexpr int kOptionOn = 1;
    static constexpr const void* kOn = &kOptionOn;

    template <class Function>
    Function* find(const char* name) const {
        return platform::function_or_failing<Failure, Function>(library, name);
    }

    platform::Library library = platform::Library::load("libldap-2.5.so.0");
    decltype(::ber_free)* free_ber = find<decltype(::ber_free)>("ber_free");
    decltype(ldap_abandon_ext)* abandon_ext = find<decltype(ldap_abandon_ext)>("ldap_abandon_ext");
    decltype(ldap_add_ext_s)* add_ext_s = find<decltype(ldap_add_ext_s)>("ldap_add_ext_s");
    decltype(ldap_attributetype_free)* attributetype_free =
        find<decltype(ldap_attributetype_free)>("ldap_attributetype_free");
    decltype(ldap_delete_ext_s)* delete_ext_s = find<decltype(ldap_delete_ext_s)>("ldap_delete_ext_s");
    decltype(ldap_first_attribute)* first_attribute = find<decltype(ldap_first_attribute)>("ldap_first_attribute");
    decltype(ldap_first_entry)* first_entry = find<decltype(ldap_first_entry)>("ldap_first_entry");
    decltype(ldap_get_dn)* get_dn = find<decltype(ldap_get_dn)>("ldap_get_dn");
    decltype(ldap_get_option)* get_option = find<decltype(ldap_get_option)>("ldap_get_option");
    decltype(ldap_get_values_len)* get_values_len = find<decltype(ldap_get_values_len)>("ldap_get_values_len");
    decltype(ldap_initialize)* initialize = find<decltype(ldap_initialize)>("ldap_initialize");
    decltype(ldap_memfree)* memfree = find<decltype(ldap_memfree)>("ldap_memfree");
    decltype(ldap_modify_ext_s)* modify_ext_s = find<decltype(ldap_modify_ext_s)>("ldap_modify_ext_s");
    decltype(ldap_msgfree)* msgfree = find<decltype(ldap_msgfree)>("ldap_msgfree");
    decltype(ldap_next_attribute)* next_attribute = find<decltype(ldap_next_attribute)>("ldap_next_attribute");
    decltype(ldap_next_entry)* next_entry = find<decltype(ldap_next_entry)>("ldap_next_entry");
    decltype(ldap_parse_result)* parse_result = find<decltype(ldap_parse_result)>("ldap_parse_result");
    decltype(ldap_result)* result = find<decltype(ldap_result)>("ldap_result");
    decltype(ldap_sasl_bind_s)* sasl_bind_s = find<decltype(ldap_sasl_bind_s)>("ldap_sasl_bind_s");
    decltype(ldap_sasl_interactive_bind_s)* sasl_interactive_bind_s =
        find<decltype(ldap_sasl_interactive_bind_s)>("ldap_sasl_interactive_bind_s");
    decltype(ldap_search_ext)* search_ext = find<decltype(ldap_search_ext)>("ldap_search_ext");
    decltype(ldap_search_ext_s)* search_ext_s = find<decltype(ldap_search_ext_s)>("ldap_search_ext_s");
    decltype(ldap_set_option)* set_option = find<decltype(ldap_set_option)>("ldap_set_option");
    decltype(ldap_start_tls_s)* start_tls_s = find<decltype(ldap_start_tls_s)>("ldap_start_tls_s");
    decltype(ldap_str2attributetype)* str2attributetype =
        find<decltype(ldap_str2attributetype)>("ldap_str2attributetype");
    decltype(ldap_unbind_ext_s)* unbind_ext_s = find<decltype(ldap_unbind_ext_s)>("ldap_unbind_ext_s");
    decltype(ldap_value_free_len)* value_free_len = find<decltype(ldap_value_free_len)>("ldap_value_free_len");
};

/// The one instance, loaded at the first call.
const LdapLibrary& ldap_library();

}  // namespace tarv
