/*
 * Turns the Oracle resources into the driver's working settings. The resources are first
 * registered with the addresses of fields in one static `OraResources`. The environment step then
 * settles the service name, the column mode and the time-outs and reserves the SQL buffer, and the
 * settings step derives the server properties. That order matters, because the settings step reads
 * the column mode and the final `ora_init` that the environment step leaves behind. The shared
 * state sits in function-local statics handed out by reference, with no lock here.
 */
#include "driver/oracle/settings.h"

#include <algorithm>
#include <climits>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "driver/common/server_property.h"
#include "env/files/local_files.h"
#include "env/settings/variables.h"
#include "text/store_mode.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

// Matches `kTimeoutKinds` index for index: an explicit 0 is accepted for the kinds 1 and 6, but
// not for 2, 3 and 4.
constexpr std::array<int32_t, 5> kTimeoutMinimum = {0, 1, 1, 1, 0};
constexpr int32_t kMaxArrayFetch = 1000;
constexpr int32_t kMaxPrefetch = 1000;
constexpr int32_t kDefaultJoinedTables = 999;

// Binds resource names to fields of the static `OraResources`, whose addresses stay valid until
// the process ends. The numeric defaults repeat the initial values in the struct, so a change must
// be made in both places.
void add_resources() {
    constexpr uint32_t kEnv = kResourceFromEnv;
    constexpr uint32_t kRaw = kResourceFromEnv | kResourceNoUnescape;
    constexpr uint32_t kRawExported = kRaw | kResourceExport;
    OraResources& r = ora_resources();
    std::vector<al_resource> table = {
        {"nls_lang", &r.nls_lang, "", kRawExported},
        {"nls_sort", &r.nls_sort, "binary", kRaw},
        {"nls_comp", &r.nls_comp, "", kRaw},
        {"oracle_home", &r.oracle_home, "", kRawExported},
        {"oracle_service_name", &r.oracle_service_name, "", kRaw},
        {"oracle_sid", &r.oracle_sid, "", kRawExported},
        {"two_task", &r.two_task, "", kRaw},
        {"oracle_local_template", &r.oracle_local_template, "", kRaw},
        {"ora_sqlnet_compression", &r.ora_sqlnet_compression, "1", kEnv},
        {"epc_disabled", &r.epc_disabled, "TRUE", kRawExported},
        {"first_rows_hint", &r.first_rows_hint, "2", kEnv},
        {"ora_max_array_fetch", &r.ora_max_array_fetch, "5", kEnv},
        {"ora_max_array_insert", &r.ora_max_array_insert, "5", kEnv},
        {"tarv_oracle_prefetch", &r.tarv_oracle_prefetch, "1", kEnv},
        {"ansi_outer_join", &r.ansi_outer_join, "-1", kEnv},
        {"retained_cursors", &r.retained_cursors, "50", kEnv},
        {"sql_trace", &r.sql_trace, "", kEnv},
        {"ora_hint_no_hints", &r.ora_hint_no_hints, "0", kEnv},
        {"_ora_stat_monitoring", &r.ora_stat_monitoring, "0", kEnv},
        {"ora_timeout", &r.ora_timeout, "", kEnv},
        {"ora_alter_session", &r.ora_alter_session, "", kRaw},
        {"ora_default_tablespace", &r.ora_default_tablespace, "", kRaw},
        {"ora_temporary_tablespace", &r.ora_temporary_tablespace, "", kRaw},
        {"ora_init", &r.ora_init, "-1", kEnv | kResourceOctal},
        {"ora_insert_hint", &r.ora_insert_hint, "", kRaw},
        {"ora_purge_drop_table", &r.ora_purge_drop_table, "1", kEnv},
        {"ora_use_nchar", &r.ora_use_nchar, "1", kEnv},
        {"ora_use_varchar", &r.ora_use_varchar, "-1", kEnv},
        {"ora_varchar_86a_column_naming", &r.ora_varchar_86a_column_naming, "0", kEnv},
        {"ora_use_mal_allocater", &r.ora_use_mal_allocater, "0", kEnv},
    };
    // The column format is fixed unless an obsolete installation asks for the old limits.
    if (al_getenv("OBSOLETE_ORA_COL_FMT")) table.push_back({"ora_column_format", &r.ora_column_format, "8", kEnv});
    for (const al_resource& resource : table) dbs_res_add(resource);
}

/// The service name falls back on LOCAL, and then on `two_task`.
void choose_service_name() {
    OraResources& r = ora_resources();
    if (r.oracle_service_name.empty()) r.oracle_service_name = al_getenv("LOCAL").value_or("");
    if (r.oracle_service_name.empty()) r.oracle_service_name = r.two_task;
    // Written back so that LOCAL agrees with the resource, whichever of the three sources supplied
    // the name.
    if (!r.oracle_service_name.empty()) al_setenv("LOCAL", r.oracle_service_name);
}

// Makes `ora_init`, `ora_use_varchar` and `char_columns` agree. An explicit `ora_use_varchar`
// overrides the bit in `ora_init`; a negative one is derived from it. With nothing set, 0x1200
// contains 0x200, so `ora_use_varchar` becomes 0 and CHAR mode holds; with `ora_use_varchar` 1,
// `ora_init` becomes 0x1000.
void settle_column_mode() {
    OraResources& r = ora_resources();
    // Must come before the bit tests, since -1 has all bits set and would switch on every option.
    if (r.ora_init == -1) r.ora_init = kOraInitDefault;
    if (r.ora_use_varchar == 0) {
        r.ora_init |= kOraCharColumns;
    } else if (r.ora_use_varchar > 0) {
        r.ora_init &= ~kOraCharColumns;
    } else {
        r.ora_use_varchar = (r.ora_init & kOraCharColumns) ? 0 : 1;
    }
    ora_settings().char_columns = (r.ora_init & kOraCharColumns) != 0;
}

// The text is a view that need not end in a zero byte, so its length is passed along with it.
void warn_illegal_timeouts(std::string_view text) {
    dbs_mesg_open("Timeout Warning");
    dbs_mesg_printf("Warning: illegal timeout string specified: '%.*s'.", static_cast<int>(text.size()), text.data());
    dbs_mesg_printf("\nDefault values taken.");
    dbs_mesg_flush();
}

// Needs `char_columns` to be settled already. An unknown format is reported and then treated as 8,
// so the attach goes on.
void set_column_limits() {
    dbs_server_property& p = dbs_properties();
    const bool char_mode = ora_settings().char_columns;
    int32_t format = ora_resources().ora_column_format;
    if (format != 7 && format != 8) {
        dbs_mesg_open("Configuration");
        dbs_mesg_printf("resource 'ora_column_format' should be set to 7 or 8");
        dbs_mesg_printf("\nDefault value for Oracle8 will be taken.");
        dbs_mesg_flush();
        format = 8;
    }
    if (format == 7) {
        p.max_table_columns = 254;
        p.max_raw_column_size = 255;
        p.max_column_size = char_mode ? 255 : 2000;
    } else {
        p.max_table_columns = 1000;
        p.max_raw_column_size = 2000;
        p.max_column_size = char_mode ? 2000 : 4000;
    }
    // Keeps 2 or 3 bytes of the column free, depending on the store mode: in CHAR mode with format
    // 8, a part is 1998 bytes under `kUtfT` and 1997 otherwise.
    p.max_tstring_part_size = p.max_column_size - (TSSmbstore_mode() == StoreMode::kUtfT ? 2 : 3);
}

}  // namespace

OraResources& ora_resources() {
    static OraResources instance;
    return instance;
}

OraSettings& ora_settings() {
    static OraSettings instance;
    return instance;
}

std::string& ora_sql_buffer() {
    static std::string buffer;
    return buffer;
}

void ora_read_resources() {
    add_resources();
}

// Reads digits, blanks and commas up to the first '}' and ignores what follows it. An entry
// without digits stays unset: "{10,,5}" gives 10 for kind 1, nothing for kind 2 and 5 for kind 3.
ParsedTimeouts ora_parse_timeouts(std::string_view text) {
    ParsedTimeouts parsed;
    if (text.empty() || text.front() != '{') return parsed;
    size_t entry = 0;
    bool closed = false;
    for (size_t i = 1; i < text.size() && !closed; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            // Computed in 64 bits, so that the tenfold value can be compared with the limit before
            // it is narrowed.
            const int64_t next = int64_t{parsed.entries[entry].value_or(0)} * 10 + (c - '0');
            // A number that no second count can hold makes the text illegal, as any other stray character does.
            if (next > INT32_MAX) {
                warn_illegal_timeouts(text);
                return {};
            }
            parsed.entries[entry] = static_cast<int32_t>(next);
        } else if (c == ' ' || c == '\t') {
            continue;
        } else if (c == ',' && entry + 1 < parsed.entries.size()) {
            // A comma after the fifth entry fails this test and falls through to the illegal case,
            // which keeps `entry` inside the array.
            ++entry;
        } else if (c == '}') {
            closed = true;
        } else {
            warn_illegal_timeouts(text);
            return {};
        }
    }
    if (!closed) {
        warn_illegal_timeouts(text);
        return {};
    }
    bool reported = false;
    for (size_t i = 0; i < parsed.entries.size(); ++i) {
        // No sign is accepted above, so what fails here is an explicit 0 for a kind whose minimum
        // is 1. "{0,0,5}" loses its second entry and keeps the other two.
        if (!parsed.entries[i] || *parsed.entries[i] >= kTimeoutMinimum[i]) continue;
        if (!reported) {
            dbs_mesg_open("Timeout Warning");
            dbs_mesg_printf("Illegal value in %s: '%.*s'.", "timeout string", static_cast<int>(text.size()),
                            text.data());
            reported = true;
        }
        dbs_mesg_printf("\nTimeout [%zu] (%d) should be >= %d.", i, *parsed.entries[i], kTimeoutMinimum[i]);
        parsed.entries[i].reset();
    }
    if (reported) {
        dbs_mesg_printf("\nDefault values taken.");
        dbs_mesg_flush();
    }
    return parsed;
}

// Looks up the position of the kind, not its number: kind 6 has index 4, and kind 5 is not in the
// list.
int32_t ora_timeout_by_kind(int kind) {
    const auto* found = std::ranges::find(kTimeoutKinds, kind);
    if (found == kTimeoutKinds.end()) return dbs_internal_error(Condition::kIllegal, {int64_t{kind}});
    return ora_settings().timeouts[static_cast<size_t>(found - kTimeoutKinds.begin())];
}

// Summed in 64 bits, because five large time-outs can exceed an `int32_t`.
int64_t ora_timeout_sum() {
    int64_t sum = 0;
    for (const int32_t seconds : ora_settings().timeouts) sum += seconds;
    return sum;
}

int ora_set_environment() {
    OraResources& r = ora_resources();
    choose_service_name();
    if (r.ora_sqlnet_compression == 0) {
        al_setenv("ORA_OCI_NO_OPTIMIZED_FETCH", "1");
        dbs_log_trace("\nDisabled SQL*Net data compression");
    }
    // A missing directory is reported but does not stop the attach.
    if (!is_directory(r.oracle_home)) {
        dbs_mesg_open("Configuration");
        dbs_mesg_printf("Oracle_home '%s' does not exist.\n", r.oracle_home.c_str());
        dbs_mesg_printf("check the oracle_home resource.\n");
        dbs_mesg_flush();
    }
    settle_column_mode();

    OraSettings& settings = ora_settings();
    // Cleared first, so that a repeated attach keeps nothing of the earlier one and the entries
    // left unset mean no time-out.
    settings.timeouts = {};
    settings.comparison.clear();
    if (!r.ora_timeout.empty()) {
        const ParsedTimeouts parsed = ora_parse_timeouts(r.ora_timeout);
        for (size_t i = 0; i < parsed.entries.size(); ++i) {
            if (parsed.entries[i]) settings.timeouts[i] = *parsed.entries[i];
        }
    }
    const auto& t = settings.timeouts;
    dbs_log_trace("\nTimeout values : [%d] [%d] [%d] [%d] [%d]", t[0], t[1], t[2], t[3], t[4]);

    const int32_t size = dbs_settings().max_sql_buffer;
    dbs_log_trace("\nallocate_sql_buffer_area size %d.", size);
    try {
        // A negative size is raised to 0, since the conversion to `size_t` would turn it into a
        // huge request.
        ora_sql_buffer().reserve(static_cast<size_t>(std::max(size, 0)));
    } catch (const std::bad_alloc&) {
        dbs_errno = E_QDM_MEMORY;
        dbs_mesg_open("Sql buffer");
        dbs_mesg_printf("Error allocation %d bytes for sql buffer.", size);
        return dbs_mesg_flush();
    }
    return 0;
}

// Run this after `ora_set_environment`, which settles `char_columns` and replaces an unset
// `ora_init`.
void ora_apply_settings() {
    OraResources& r = ora_resources();
    dbs_server_property& p = dbs_properties();
    const bool varchar = !ora_settings().char_columns;
    p.column_prefix = varchar && r.ora_varchar_86a_column_naming == 1 ? "t_" : "t$";
    p.uses_varchar = varchar;
    set_column_limits();

    // Caps the upper end only; the lower bound of 1 is applied where the array size is set. The
    // cap also lets the value fit the `int16_t` there.
    r.ora_max_array_fetch = std::min(r.ora_max_array_fetch, kMaxArrayFetch);
    // The default `ora_init` lacks this bit, so without a setting of its own the layer fetches and
    // inserts one row at a time.
    if (r.ora_init & kOraArrays) {
        p.array_fetch_default = true;
        p.array_insert = true;
        p.default_array_size = static_cast<int16_t>(std::max(r.ora_max_array_fetch, 1));
        p.insert_array_size = std::max(r.ora_max_array_insert, 1);
    } else {
        p.array_fetch_default = true;
        p.array_insert = false;
        p.default_array_size = 1;
        p.insert_array_size = 1;
    }
    r.tarv_oracle_prefetch = std::clamp(r.tarv_oracle_prefetch, 0, kMaxPrefetch);
    ora_settings().linguistic_sort = !equal_ignoring_case(r.nls_sort, "binary");
    if (r.ora_use_nchar == 0 && TSSmbstore_mode() == StoreMode::kUtfT) p.sql_flags |= kSqlUnicodeText;
    r.retained_cursors = std::max(r.retained_cursors, 0);
    const int32_t joined = dbs_settings().max_tables_joined;
    // A limit of 0 or less counts as not configured and gives 999.
    p.joined_tables_limit = joined > 0 ? joined : kDefaultJoinedTables;
}

}  // namespace tarv::driver
