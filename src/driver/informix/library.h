#pragma once

#include <string>

#include "driver/informix/esql/esql.h"

// The embedded-SQL runtime is loaded at run time from the library that the resource `inf_esql_library` names: a name
// in shlib, or a path. Every call of the layer goes through `esql_calls`.

namespace tarv::driver {

// clang-format off
#define TARV_ESQL_FUNCTIONS(X)                                                                                      \
    X(esql_status) X(esql_message) X(esql_type_size) X(esql_type_align) X(esql_getenv) X(esql_putenv)             \
    X(esql_fetch_array_setting) X(esql_close_switch) X(esql_optimized_messages) X(esql_make_credentials)           \
    X(esql_release_credentials) X(esql_connect) X(esql_disconnect) X(esql_set_connection)                          \
    X(esql_set_deferred_prepare) X(esql_prepare) X(esql_locate) X(esql_declare) X(esql_open) X(esql_describe)      \
    X(esql_free_descriptor) X(esql_fetch) X(esql_execute) X(esql_put) X(esql_flush) X(esql_close) X(esql_free)     \
    X(esql_execute_immediate) X(esql_begin_work) X(esql_commit_work) X(esql_rollback_work) X(esql_busy)            \
    X(esql_interrupt) X(esql_mdy_to_date) X(esql_date_to_mdy) X(esql_is_leap_year) X(esql_text_to_datetime)        \
    X(esql_datetime_to_text) X(esql_text_to_interval) X(esql_interval_to_text) X(esql_lo_default_spec)             \
    X(esql_lo_spec_set_space) X(esql_lo_spec_set_flags) X(esql_lo_spec_free) X(esql_lo_create) X(esql_lo_open)     \
    X(esql_lo_close) X(esql_lo_write) X(esql_lo_write_with_seek) X(esql_lo_read_with_seek) X(esql_lo_truncate)     \
    X(esql_lo_stat) X(esql_lo_stat_size) X(esql_lo_stat_free)
// clang-format on

struct EsqlCalls {
#define TARV_DECLARE_ESQL(name) decltype(&esql::name) name = nullptr;
    TARV_ESQL_FUNCTIONS(TARV_DECLARE_ESQL)
#undef TARV_DECLARE_ESQL
};

/// The functions of the loaded runtime; null until it is loaded. A test may fill them with its own.
inline EsqlCalls esql_calls;

/// Loads the runtime and resolves its functions, once. 0, or -1 with `dbs_errno` 510 after a flushed report that
/// names the library and, where one is missing, the function.
int inf_load_library(const std::string& name);

}  // namespace tarv::driver
