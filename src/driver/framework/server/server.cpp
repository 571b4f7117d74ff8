/*
 * Attaches the driver to one client at a time and detaches it again, keeping the state in the
 * single dbs_server that dbs_get_server hands out. dbs_set_layer has to install the database layer
 * first, since attaching calls it. An attach first detaches any former client, then stores the
 * request and runs checks and set-up in a fixed order; if that fails, release_attach_data clears
 * up, as it does after a full detach. Company maps come from shared memory during the attach or
 * from dbs_store_company_maps later, and dbs_company_map reads them.
 */
#include "driver/framework/server/server.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "db/common/company_store.h"
#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/measurement.h"
#include "driver/common/parameter_files.h"
#include "driver/common/resources.h"
#include "driver/common/server_property.h"
#include "driver/framework/dictionary/catalog.h"
#include "driver/framework/dictionary/shared_cache.h"
#include "driver/framework/entry.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/query/trace.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/system/crash.h"
#include "env/system/tools_version.h"
#include "env/texts/data_languages.h"
#include "ipc/combo.h"
#include "ipc/shared_memory.h"
#include "platform/process.h"
#include "sql/base/logger.h"
#include "sql/base/settings.h"
#include "text/locale.h"
#include "text/store_mode.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr uint32_t kLevelFramework = 0x40;
constexpr int32_t kDefaultSessionSchedule = 3;
constexpr int16_t kNumberFormatCount = 4;

// The SQL protocol must match exactly, while the number format may be any from 1 to 4; 0 and 5 are
// refused with the same error as a wrong protocol.
DbStatus check_protocol(const AttServerRequest& client) {
    if (client.sql_protocol != kSqlProtocol) {
        log_mesg("version", 0, "Different SQL protocol versions of client (%d) and server (%d)", client.sql_protocol,
                 kSqlProtocol);
        return DbFailure{E_QDM_WRONG_VERSION};
    }
    if (client.fformat < 1 || client.fformat > kNumberFormatCount) {
        log_mesg("version", 0, "Unknown number format %d of client", client.fformat);
        return DbFailure{E_QDM_WRONG_VERSION};
    }
    return {};
}

/// In process the driver takes its host's shared memory as it stands: a host that runs without it, as in install mode,
/// has the driver go without it too, rather than attached by it.
DbStatus attach_shared_memory(dbs_server& server) {
    server.has_shared_memory = (!ipc_is_combo_driver() || !shm_is_detached()) && shm_relink() == 0;
    // Going without shared memory is an error for the audit server alone. Any other driver carries
    // on with has_shared_memory false, and release_attach_data then skips unlink_shm.
    if (server.has_shared_memory || !dbs_is_audit_server()) return {};
    log_mesg("Shared memory", 0,
             "Cannot access shared memory for this QRV (errno %d). Verify that Shared Memory is active.\n", errno);
    return DbFailure{E_QDM_NO_SHARED_MEMORY};
}

/// The reader of the data languages ends the process at a list that it cannot take, as at a faulty file; what the
/// client sends is refused first, with the reason. A status that the reader does not know it leaves out.
std::optional<std::string> refusal_of(std::span<const AttServerRequest::Language> languages) {
    std::vector<std::string> codes;
    int bases = 0;
    int available = 0;
    for (const AttServerRequest::Language& language : languages) {
        const std::string_view code = trim_left(language.code, " ");
        const bool well_formed = !code.empty() && code.size() <= kLanguageCodeLength &&
                                 std::ranges::all_of(code, [](char c) { return is_letter(c) || c == '_' || c == ' '; });
        // take_data_languages writes each language as a line of its own, so a line break or a null
        // as status would spoil the text that the reader gets.
        if (!well_formed || language.status == '\n' || language.status == '\r' || language.status == '\0') {
            return formatted("language code [%s] with status %d", language.code.c_str(), language.status);
        }
        const std::string normalized = normalized_language_code(code);
        if (normalized == kUndeterminedLanguageCode)
            return formatted("language [%s] is not allowed", normalized.c_str());
        // This comes before the search for duplicates, so a code with an unknown status may occur
        // twice and counts neither as base nor as available.
        if (std::string_view("ba+-").find(language.status) == std::string_view::npos) continue;
        if (std::ranges::count(codes, normalized) > 0) return formatted("language [%s] twice", normalized.c_str());
        codes.push_back(normalized);
        bases += language.status == 'b' ? 1 : 0;
        available += language.status == 'a' ? 1 : 0;
    }
    // An empty list is accepted. Any other needs exactly one language with status 'b', so a list
    // whose statuses are all unknown is refused with 0 base languages.
    if (!languages.empty() && bases != 1) return formatted("%d base languages", bases);
    // The 1 stands for the base language: one 'b' and two 'a' make 3, which must not exceed
    // kUndeterminedLanguage.
    if (1 + available > kUndeterminedLanguage) return formatted("%d available languages", 1 + available);
    return std::nullopt;
}

DbStatus take_data_languages(const AttServerRequest& client) {
    if (const std::optional<std::string> refusal = refusal_of(client.languages)) {
        log_mesg("version", 0, "Data languages of the client refused: %s", refusal->c_str());
        return DbFailure{E_QDM_CONFIG_CORRUPT};
    }
    std::string lines;
    for (const AttServerRequest::Language& language : client.languages) {
        // Uses the code as the client sent it, with any leading blanks, not the normalized form
        // that refusal_of compared.
        lines += formatted("%s:%c\n", language.code.c_str(), language.status);
    }
    al_read_data_langs(lines);
    return {};
}

// Adds two resources for one measurement. For a name "x", the resource "x" sets the seconds and
// calls `setup` when it changes, and "x_name" sets the file, with "x" as its default. Both point
// into `setting`, which must live as long as they do. A driver without a name for the measurement
// gets neither.
void add_measurement_resources(const std::string& name, MeasurementSetting& setting, int (*setup)()) {
    if (name.empty()) return;
    dbs_res_add({.name = name,
                 .value = &setting.seconds,
                 .default_text = "-1.0",
                 .flags = kResourceFromEnv | kResourceChangeable,
                 .on_change = setup});
    dbs_res_add(
        {.name = name + "_name", .value = &setting.file, .default_text = name.c_str(), .flags = kResourceFromEnv});
}

// The change handlers and the measurement resources are registered before dbs_res_load, so that
// they are in place when the values for this client's identity are loaded.
void load_resources(const AttServerRequest& client) {
    dbs_res_on_change("tt_sql_trace", qs_trace_on);
    dbs_res_on_change("dbslog", dbs_log_start);
    add_measurement_resources(dbs_properties().profile_resource, dbs_prof_setting(), dbs_prof_setup);
    add_measurement_resources(dbs_properties().statistics_resource, dbs_stat_setting(), dbs_stat_setup);
    dbs_res_load(client.identity);
    // The SQL agent follows the driver's resources; a library in its client traces through the client's logger.
    sql_set_resource_table(dbs_res_table());
    if (!ipc_is_combo_driver()) SQLLogger::ResetFlags();
}

void dbs_tss_error(TssErrorKind kind, std::string_view message) {
    log_mesg("TSS", 0, "%s", std::string(message).c_str());
    // `attached` becomes true after the whole attach has succeeded. A fatal error from set_locale
    // during an attach is therefore just logged here, and the client hears of it through
    // E_QDM_LOCALE.
    if (kind == TssErrorKind::kFatal && dbs_get_server().attached) dbs_on_signal();
}

DbStatus set_locale() {
    const std::string& name = dbs_settings().locale;
    if (TSSchange_locale(name.empty() ? kDefaultLocaleName : name, dbs_tss_error) == 0) return {};
    return DbFailure{E_QDM_LOCALE};
}

/// A release is named like "du7.6_r". A client without tools sends no name.
bool is_known_tools_version(std::string_view version) {
    if (version.empty() || version == "Install" || version.starts_with("ttK50")) return true;
    // "du7.6_r" passes with two lower-case letters, the digit 7 and a point at index 3. "du7."
    // fails, because at least five characters are needed.
    return version.size() >= 5 && is_lower(version[0]) && is_lower(version[1]) && is_digit(version[2]) &&
           version[3] == '.';
}

/// The first client of a process decides, and the first client in another environment again, since the version
/// adopted is forgotten with the environment.
DbStatus adopt_tools_version(const std::string& version) {
    static bool& adopted = forgettable(*new bool(false));
    // Once a version has been adopted, that of a later client is not even checked.
    if (adopted) return {};
    if (!is_known_tools_version(version)) {
        log_mesg("Tools version", 0, "Can not set karnet mode belonging to tools version '%s'\n", version.c_str());
        return DbFailure{E_QDM_CONFIG};
    }
    dt_version_from_text(version);
    // Set after the version has been taken, so a refused client leaves the choice to the next one.
    adopted = true;
    return {};
}

// Matters in Unicode mode alone. The audit server is excused from the driver's property but not
// from the demand on the tools version.
DbStatus check_unicode_support(const AttServerRequest& client) {
    if (!TSSis_utft()) return {};
    if (!dbs_is_audit_server() && !(dbs_properties().sql_flags & kSqlSupportsUnicodeMode)) {
        log_mesg("Unicode support", 0, "This database driver does not support TssMode Unicode\n");
        return DbFailure{E_QDM_CONFIG};
    }
    if (!al_dt_version_flag()) {
        log_mesg("Unicode support", 0, "Tools version '%s' does not support TssMode Unicode\n",
                 client.tools_version.c_str());
        return DbFailure{E_QDM_CONFIG};
    }
    return {};
}

DbStatus attach_layer(dbs_server& server) {
    DbStatus status = dbs_status(server.layer->attach_server());
    if (status) status = check_unicode_support(server.client);
    // A profile that cannot be opened stays off, and the driver serves on.
    if (status) status = dbs_status(dbs_prof_setup());
    if (status) status = dbs_status(dbs_stat_setup());
    // The layer is also detached when its own attach_server failed, so a layer must bear a detach
    // after an attach that stopped halfway. The result is dropped, to keep the error that led
    // here.
    if (!status) server.layer->detach_server();
    return status;
}

// Order matters here: the client's protocol and languages are checked before its resources are
// loaded, and the log starts once the resources that steer it are known. A step that fails simply
// returns, as attach_server does the clearing up.
DbStatus attach(dbs_server& server) {
    if (al_getenv("CORE")) al_set_exception_filter();
    if (DbStatus status = attach_shared_memory(server); !status) return status;
    if (DbStatus status = check_protocol(server.client); !status) return status;
    if (DbStatus status = take_data_languages(server.client); !status) return status;
    load_resources(server.client);
    if (DbStatus status = set_locale(); !status) return status;
    dbs_log_start();
    if (DbStatus status = adopt_tools_version(server.client.tools_version); !status) return status;
    if (DbStatus status = attach_layer(server); !status) return status;
    qs_trace_init();
    dbs_res_print();
    return {};
}

// Runs after a failed attach as well as after a full detach, so each step has to cope with
// something that was not set up. The exchange gives up shared memory at most once per attach.
// Without company maps, dbs_company_map falls back to the identity map.
void release_attach_data(dbs_server& server) {
    if (server.sql_agent) server.sql_agent->release_server();
    dbs_dd_free_all();
    dbs_shm_detach();
    if (std::exchange(server.has_shared_memory, false)) unlink_shm();
    qdb_free_parameter_files();
    dbs_prof_close();
    dbs_stat_close();
    server.company_maps.reset();
    server.attached = false;
}

void dbs_reset_client_limits(AttServerAnswer& answer) {
    const DriverSettings& settings = dbs_settings();
    // A setting of 0 or less leaves the number of sessions to the layer.
    answer.max_sessions = settings.qdm_max_sessions > 0 ? settings.qdm_max_sessions : dbs_layer().traits().max_sessions;
    // The answer has one byte for the schedule: a setting of 300 is sent as 255, and 0 or less as
    // 3.
    answer.max_session_schedule = static_cast<uint8_t>(settings.qdm_max_session_schedule > 0
                                                           ? std::min(settings.qdm_max_session_schedule, UINT8_MAX)
                                                           : kDefaultSessionSchedule);
}

// All or nothing: one company number out of range, or one mapping that compnr_add_mapping refuses,
// discards the whole message, so no half-read maps come into use.
std::optional<CompanySpecs> read_company_maps(const SendCompnrRequest& request) {
    CompanySpecs specs;
    for (const SendCompnrRequest::Spec& spec : request.specs) {
        compnr_map& map = compnr_spec_map(specs, spec.name);
        for (const SendCompnrRequest::Group& group : spec.groups) {
            for (const Compnr logical : group.logicals) {
                if (!is_valid_compnr(group.physical) || !is_valid_compnr(logical)) return std::nullopt;
                if (compnr_add_mapping(map, group.physical, logical, MappingMode::reading) < 0) return std::nullopt;
            }
        }
    }
    return specs;
}

void trace_company_maps(const CompanySpecs& specs) {
    // Needs both log levels at once, debug and dictionary.
    if (!dbs_logging(kDbsLogDebug) || !dbs_logging(kDbsLogDict)) return;
    const dbs_log_lock lock;
    dbs_log_printf("\nUsed company number mappings:%s", compnr_specs_text(specs).c_str());
}

}  // namespace

dbs_server& dbs_get_server() {
    // Not destroyed at exit: a host may end without detaching, when the database's library is gone already.
    static dbs_server& server = *new dbs_server;
    return server;
}

void dbs_set_layer(std::unique_ptr<dbs_driver_ops> layer) {
    dbs_server& server = dbs_get_server();
    // Read from the layer before the move, which leaves `layer` empty.
    server.level = layer->traits().level | kLevelFramework;
    server.layer = std::move(layer);
}

// The result may refer into the server's own maps, which a detach clears, so it should not be kept
// beyond the current attachment.
const compnr_map& dbs_company_map(std::string_view table) {
    static const compnr_map identity;
    const std::optional<CompanySpecs>& specs = dbs_get_server().company_maps;
    return specs ? compnr_find_map(*specs, plain_version_name(table)) : identity;
}

namespace {

/// Newest session first; the first step that fails ends the detach, and the server stays attached with the
/// sessions that are left, for the client to detach again.
DbStatus detach_sessions(dbs_server& server) {
    // Both loops look at the back of a list again and again, so they end because detaching and
    // closing take the session off it. The second loop closes the sessions that had been detached
    // earlier.
    while (!server.active_sessions.empty()) {
        dbs_session& session = *server.active_sessions.back();
        if (DbStatus status = dbs_detach_session(session); !status) return status;
        if (DbStatus status = dbs_close_session(session); !status) return status;
    }
    while (!server.detached_sessions.empty()) {
        if (DbStatus status = dbs_close_session(*server.detached_sessions.back()); !status) return status;
    }
    return {};
}

DbStatus detach_server(dbs_server& server) {
    // A fatal error on the way would come back here.
    if (!std::exchange(server.attached, false)) return {};
    dbs_log_trace("\nIn detach server ");
    DbStatus status = detach_sessions(server);
    // The layer goes after its sessions, and not at all while one of them could not be closed.
    if (status) status = dbs_status(server.layer->detach_server());
    if (!status) {
        server.attached = true;
        return status;
    }
    release_attach_data(server);
    return {};
}

DbStatus attach_server(dbs_server& server, const AttServerRequest& request, AttServerAnswer& answer) {
    // If the former client cannot be detached, the new request is not stored and the old
    // attachment stands.
    if (DbStatus status = detach_server(server); !status) return status;
    // Stored before `attach`, whose steps read the client's data from the server.
    server.client = request;
    if (DbStatus status = attach(server); !status) {
        release_attach_data(server);
        return status;
    }
    server.attached = true;

    dbs_reset_client_limits(answer);
    answer.pid = platform::process_id();
    // The Unicode bit is added at each attach and not kept in server.level, since it depends on
    // the locale that this client's settings chose.
    answer.level = server.level | (TSSis_utft() ? kLevelUnicode : 0u);
    server.company_maps = compnr_shm_find(request.compnr_map_key);
    // When no maps are found under the client's key, the error goes out although the server stays
    // attached with its answer filled in. The client can then send the maps through
    // dbs_store_company_maps.
    return server.company_maps ? DbStatus() : DbFailure{E_QDM_BAD_COMPNR};
}

DbStatus store_company_maps(const SendCompnrRequest& request) {
    std::optional<CompanySpecs> specs = read_company_maps(request);
    if (!specs) return DbFailure{E_QDM_CONFIG_CORRUPT};
    // Stored under the key in any case, even if this server already has maps of its own.
    compnr_shm_store(request.map_key, *specs);
    // Maps already in use are not replaced before the next attach. The trace comes before the
    // move, which would leave it nothing to print.
    if (!dbs_get_server().company_maps) {
        trace_company_maps(*specs);
        dbs_get_server().company_maps = std::move(specs);
    }
    return {};
}

}  // namespace

int dbs_attach_server(const AttServerRequest& request, AttServerAnswer& answer) {
    return dbs_return(attach_server(dbs_get_server(), request, answer));
}

int dbs_detach_server() {
    return dbs_return(detach_server(dbs_get_server()));
}

int dbs_store_company_maps(const SendCompnrRequest& request) {
    return dbs_return(store_company_maps(request));
}

}  // namespace tarv::driver
