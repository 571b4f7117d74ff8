/*
 * Turns the error that Oracle left on the process's error handle into one of the driver's numbers,
 * and writes the message that goes with it. A failed call passes its operation to ora_error, which
 * fetches code and text, looks behind ORA-00604 for the inner error and maps the code through a
 * table. The result then decides between a one-time warning, a report and silence. Reports that
 * need the failing SQL take whatever statement text was recorded last, so that text has to be set
 * before the statement runs.
 */
#include "driver/oracle/errors.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/oracle/fatal_sql.h"
#include "driver/oracle/records.h"
#include "driver/oracle/sessions.h"
#include "driver/oracle/settings.h"
#include "env/settings/variables.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr uint32_t kErrorTextSize = 512;

// A set of Oracle codes that share one driver number. An error of 0 makes them warnings.
struct CodeGroup {
    std::initializer_list<int32_t> codes;
    int32_t error;
    bool report;
};

/// Connection faults: 510 at logon, 522 later.
constexpr int32_t kConnectionFault = -1;

// No code stands in two groups, so their order is free; ora_map_error takes the first match, and a
// code added twice would keep its earlier meaning.
const CodeGroup kGroups[] = {
    {{1}, E_QDM_DUPLICATE, false},
    {{54, 60, 2049, 30006}, E_QDM_LOCKED, false},
    {{56}, E_QDM_TABLE_LOCKED, false},
    {{904, 932, 1400, 1401, 1430, 1722, 1858, 12899, 24345}, E_QDM_DD_CORRUPT, true},
    {{942}, E_QDM_NO_TABLE, false},
    {{955}, E_QDM_TABLE_EXIST, false},
    {{1017, 28000, 28001}, E_QDM_LOGON_DENIED, true},
    {{1012,  1033,  1034,  1041,  1089,  1090,  1092,  3110,  3113,  3114, 6401,
      12154, 12162, 12203, 12541, 12545, 12560, 12570, 12571, 12574, 27101},
     kConnectionFault,
     true},
    {{1403}, E_QDM_END_OF_FILE, false},
    {{1408}, E_QDM_KEY_EXISTS, false},
    {{1418}, 109, false},
    {{1424}, E_QDM_ESCAPE_SEQUENCE, false},
    {{1425}, E_QDM_ESCAPE_CHARACTER, false},
    {{1427}, E_QDM_CARDINALITY, false},
    {{1453}, E_QDM_IN_TRANSACTION, false},
    {{1426}, E_QDM_NUMERIC_RANGE, false},
    {{1476}, E_QDM_DIVISION_BY_ZERO, false},
    {{1489}, E_QDM_TRUNCATION, false},
    {{1652, 1653, 1654, 1655, 1658, 1659}, E_QDM_DATABASE_FULL, true},
    {{22920}, E_QDM_NOT_LOCKED, false},
    {{28002}, 0, false},
    {{30001}, E_QDM_TRIM, false},
};

// Set for the whole process by the first warning; a later one, even with another code or session,
// still returns 0 but writes nothing.
bool warned_once = false;

// Adds to the message that ora_error has already opened; it neither opens nor flushes one itself.
void add_settings_block() {
    const OraResources& r = ora_resources();
    dbs_mesg_printf("\nCheck the Oracle settings:");
    dbs_mesg_printf("\nNLS_LANG = '%s'%s", r.nls_lang.c_str(), r.nls_lang.empty() ? " (default US7ASCII)" : "");
    dbs_mesg_printf("\nORACLE_HOME = '%s'", r.oracle_home.c_str());
    dbs_mesg_printf("\nOracle Service Name = '%s' (resource oracle_service_name --> %s)", r.oracle_service_name.c_str(),
                    "LOCAL");
    if (!r.oracle_service_name.empty()) {
        dbs_mesg_printf("\n%s = '%s'", "LOCAL", al_getenv("LOCAL").value_or("").c_str());
        dbs_mesg_printf("\nORACLE_SID = '%s' (ignored)", r.oracle_sid.c_str());
    } else {
        dbs_mesg_printf("\nORACLE_SID = '%s'", r.oracle_sid.c_str());
        dbs_mesg_printf("\nConnection used oracle_local_template ( ? = oracle_home, @ = oracle_sid ):");
        dbs_mesg_printf("\n%s\n", ora_local_connect_text().c_str());
    }
}

}  // namespace

const char* ora_operation_name(OraOperation operation) {
    // Indexed by the enumerator's value, so the names must keep the order of OraOperation: kFetch
    // is 6 and gives "fetch". A new operation needs its name at the same position.
    static constexpr std::array kNames = {
        "logon",  "open cursor",        "parse",        "bind",   "define",        "execute",     "fetch",
        "commit", "rollback",           "close cursor", "logoff", "execute_fetch", "multi_fetch", "multi_execute",
        "cancel", "set trans readonly", "blob"};
    return kNames[static_cast<size_t>(operation)];
}

MappedError ora_map_error(int32_t oracle_code, OraOperation operation) {
    for (const CodeGroup& group : kGroups) {
        if (std::ranges::find(group.codes, oracle_code) == group.codes.end()) continue;
        if (group.error != kConnectionFault) return {group.error, group.report};
        // The operation matters for this group alone: ORA-12541 at logon gives E_QDM_DATABASE_OFF,
        // ORA-03113 during a fetch gives E_QDM_CONNECTION_LOST.
        return {operation == OraOperation::kLogon ? E_QDM_DATABASE_OFF : E_QDM_CONNECTION_LOST, true};
    }
    // An unlisted code stays recognisable as an offset from kNativeErrorBase. Code 0 lands here
    // too and gives the base itself, which ora_error reports.
    return {oracle_code + kNativeErrorBase, false};
}

// With "ORA-00604: ..." on the first line and "ORA-00942: ..." on the second, the digits 00942
// give 942. Lines after the second are not looked at.
std::optional<int32_t> ora_inner_code(std::string_view text) {
    const size_t line_end = text.find('\n');
    if (line_end == std::string_view::npos) return std::nullopt;
    std::string_view next = text.substr(line_end + 1);
    if (!next.starts_with("ORA-")) return std::nullopt;
    next.remove_prefix(4);
    int64_t code = 0;
    size_t digits = 0;
    // Nine digits at most keep the value within int32_t; a tenth stops the loop and then fails the
    // test for ':' below.
    while (digits < next.size() && digits < 9 && std::isdigit(static_cast<unsigned char>(next[digits]))) {
        code = code * 10 + (next[digits++] - '0');
    }
    // The number runs up to the ':' of the line's message, or to the end of a text cut there; anything else in
    // between makes it none.
    if (digits == 0 || code == 0 || (digits < next.size() && next[digits] != ':')) return std::nullopt;
    return static_cast<int32_t>(code);
}

int32_t ora_error(OraOperation operation, ora_session* session) {
    std::string text(kErrorTextSize, '\0');
    int32_t code = 0;
    // Without an environment or its error handle, the code stays 0 and the text empty.
    const ora_environment* environment = ora_env_slot().get();
    if (environment && environment->error) {
        oci_calls.OCIErrorGet(environment->error, 1, nullptr, &code, reinterpret_cast<oci::OraText*>(text.data()),
                              kErrorTextSize, oci::OCI_HTYPE_ERROR);
    }
    // Cuts at the terminator, so that the search for the inner code sees just what Oracle wrote; a
    // text that fills the buffer without one is kept whole.
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    // ORA-00604 says only that a recursive statement failed, so the inner code decides the mapping
    // and the report. The text keeps both lines, and without a readable inner code 604 stays.
    if (code == 604) code = ora_inner_code(text).value_or(code);
    dbs_log_trace("\nora_error %d ", code);
    const MappedError mapped = ora_map_error(code, operation);
    dbs_log_trace("dbs_errno %d.", mapped.error);
    const char* name = ora_operation_name(operation);
    if (mapped.error == 0) {
        // The caller gets 0, which is no error, so the warning is flushed here and not left
        // pending.
        if (!warned_once) {
            warned_once = true;
            dbs_mesg_open("Warning");
            dbs_mesg_printf("\nError ORA-%d occurred during %s.", code, name);
            dbs_mesg_printf("\n%s", text.c_str());
            dbs_mesg_flush();
        }
    } else if (mapped.error >= kNativeErrorBase || mapped.report) {
        // Native numbers are reported although ora_map_error leaves their flag false. Listed codes
        // without the flag, such as ORA-00001, get no message, just their number.
        dbs_mesg_open("Oracle Error");
        dbs_mesg_printf("\nError ORA-%d occurred during %s.", code, name);
        dbs_mesg_printf("\n%s", text.c_str());
        dbs_mesg_printf("\nError QDM-%d returned.", mapped.error);
        if (mapped.error == E_QDM_DATABASE_OFF) add_settings_block();
        if (mapped.error == E_QDM_DD_CORRUPT) {
            dbs_mesg_printf("\nDD incompatible with table.");
            // Must come before the flush, because it adds the log's name to this message.
            ora_log_fatal_sql(ora_last_statement_text());
            dbs_mesg_flush();
        }
        if (mapped.error == E_QDM_DATABASE_FULL) {
            dbs_log_sql_text(ora_last_statement_text());
            dbs_mesg_flush();
        }
        if (mapped.error == 2003) {
            dbs_mesg_printf("\nMight be caused by an invalidated Oracle cursor due to an earlier error.");
        }
    }
    // Runs for warnings as well. Padding to five digits shows 942 as ORA-00942.
    if (session) ora_session_status(*session, formatted("ORA-%05d", code));
    return mapped.error;
}

}  // namespace tarv::driver
