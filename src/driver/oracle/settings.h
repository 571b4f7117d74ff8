#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The Oracle resources, and what the layer makes of them when the server attaches.

namespace tarv::driver {

/// Bits of the resource `ora_init`.
enum OraInitBit : int32_t {
    kOraCharColumns = 0x200,        // CHAR and NCHAR columns, not VARCHAR2 and NVARCHAR2
    kOraLockBeforeInsert = 0x1000,  // ROW SHARE on the table before the first insert of a transaction
    kOraLockBeforeUpdate = 0x2000,
    kOraLockBeforeDelete = 0x4000,
    kOraArrays = 0x8000,  // array fetch and insert with the configured sizes
};

/// What `ora_init` reads when it was not set.
inline constexpr int32_t kOraInitDefault = 0x1200;

/// The statement kinds that have a time-out of their own, in the order of `ora_timeout`.
inline constexpr std::array<int, 5> kTimeoutKinds = {1, 2, 3, 4, 6};
inline constexpr int kTableLockKind = 6;

/// The values of the Oracle resources. The texts are as the resource files or the environment give them.
struct OraResources {
    std::string nls_lang, nls_sort, nls_comp, oracle_home, oracle_service_name, oracle_sid, two_task;
    std::string oracle_local_template, epc_disabled, sql_trace, ora_timeout, ora_alter_session;
    std::string ora_default_tablespace, ora_temporary_tablespace, ora_insert_hint;
    int32_t ora_column_format = 8, ora_sqlnet_compression = 1, first_rows_hint = 2, ora_max_array_fetch = 5;
    int32_t ora_max_array_insert = 5, tarv_oracle_prefetch = 1, ansi_outer_join = -1, retained_cursors = 50;
    int32_t ora_hint_no_hints = 0, ora_stat_monitoring = 0, ora_init = -1, ora_purge_drop_table = 1;
    int32_t ora_use_nchar = 1, ora_use_varchar = -1, ora_varchar_86a_column_naming = 0, ora_use_mal_allocater = 0;
};

OraResources& ora_resources();

/// What the layer decided at attach, apart from the server properties.
struct OraSettings {
    std::array<int32_t, 5> timeouts{};  // in seconds, by the kinds of `kTimeoutKinds`; 0 for none
    bool linguistic_sort = false;
    bool char_columns = true;  // CHAR mode; else VARCHAR2
    std::string comparison;    // NLS_COMP of the sessions, chosen at the first
};

OraSettings& ora_settings();

/// Adds the resources to the driver's table; once, from the layer's constructor.
void ora_read_resources();

/// The environment step of the attach: the service name, the exported variables, `ora_init`, the time-outs and the
/// SQL buffer. -1 with `dbs_errno` 501 only when the buffer cannot be had.
int ora_set_environment();

/// The settings step: the server properties that depend on the resources.
void ora_apply_settings();

/// The five time-outs that `text` sets, as `ora_timeout` gives them; a text that does not begin with '{' sets none.
/// An illegal text is reported and sets none; an entry below its kind's minimum is reported and left out.
struct ParsedTimeouts {
    std::array<std::optional<int32_t>, 5> entries;
};
ParsedTimeouts ora_parse_timeouts(std::string_view text);

/// The time-out of a statement kind; -1 after an internal error for a kind that has none.
int32_t ora_timeout_by_kind(int kind);

/// The sum of the time-outs, which decides whether a statement can ever time out.
int64_t ora_timeout_sum();

/// The buffer into which statements are formatted: `max_sql_buffer` bytes.
std::string& ora_sql_buffer();

}  // namespace tarv::driver
