#include "driver/informix/errors.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/informix/library.h"
#include "env/log/log.h"

namespace tarv::driver {
namespace {

constexpr int32_t kReportedMessageSize = 1024;
constexpr int32_t kDetailMessageSize = 500;
constexpr int32_t kNotFound = 100;

/// SQLCODEs whose meaning is in the ISAM error.
constexpr std::array<int32_t, 21> kIsamCodes = {-212, -214, -215, -216, -240, -242, -243, -244, -245, -246, -250,
                                                -252, -263, -268, -271, -346, -347, -348, -378, -529, -9810};

struct CodeGroup {
    std::initializer_list<int32_t> codes;
    int32_t error;
};

const CodeGroup kGroups[] = {
    {{-213}, E_QDM_QUERY_TIMEOUT},
    {{-217, -328, -391, -1260}, E_QDM_DD_CORRUPT},
    {{-233}, E_QDM_LOCKED},
    {{-239, -371}, E_QDM_DUPLICATE},
    {{-257}, E_QDM_BAD_CURSOR},
    {{-284}, E_QDM_CARDINALITY},
    {{-289, -291, -314}, E_QDM_TABLE_LOCKED},
    {{-310}, E_QDM_TABLE_EXIST},
    {{-316, -350}, E_QDM_KEY_EXISTS},
    {{-319}, 109},
    {{-377}, E_QDM_IN_TRANSACTION},
    {{-543}, E_QDM_ESCAPE_CHARACTER},
    {{-879}, E_QDM_TRIM},
    {{-1202}, E_QDM_DIVISION_BY_ZERO},
    {{-1215}, E_QDM_NUMERIC_RANGE},
};

constexpr std::array<int32_t, 3> kLostLinkCodes = {-1803, -2999, -25580};
constexpr std::array<std::string_view, 5> kLostLinkStates = {"08S01", "08000", "08001", "08003", "08004"};

template <class Container, class Value>
bool contains(const Container& codes, const Value& code) {
    return std::ranges::find(codes, code) != codes.end();
}

std::string& last_message() {
    static std::string text;
    return text;
}

int32_t lost_link(std::string_view operation, const esql::Status& status) {
    log_mesg("CONNECT", 0, "Informix connection lost. SQL error %d\n", status.sqlcode);
    if (operation == kLogonOperation) return E_QDM_DATABASE_OFF;
    dbs_log_trace("Informix connection lost. SQL error %d SQLSTATE %s\n", status.sqlcode, status.sqlstate);
    return E_QDM_CONNECTION_LOST;
}

}  // namespace

std::string inf_fill_message(std::string_view message, std::string_view parameter) {
    if (parameter.empty()) return std::string(message);
    for (const std::string_view place : {"%s", "%d", "%c"}) {
        const size_t at = message.find(place);
        if (at == std::string_view::npos) continue;
        std::string filled(message.substr(0, at));
        filled.append(parameter);
        filled.append(message.substr(at + place.size()));
        return filled;
    }
    return std::string(message);
}

std::string inf_message_text(const esql::Status& status, int32_t capacity) {
    if (!esql_calls.esql_message) return {};
    std::vector<char> buffer(static_cast<size_t>(capacity), '\0');
    int32_t length = 0;
    if (esql_calls.esql_message(status.sqlcode, buffer.data(), capacity, &length) != 0) return {};
    const size_t size = std::min<size_t>(static_cast<size_t>(std::max(length, 0)), buffer.size());
    std::string_view text(buffer.data(), size);
    text = text.substr(0, text.find('\0'));
    const std::string_view parameter(status.parameter, strnlen(status.parameter, sizeof status.parameter));
    return inf_fill_message(text, parameter);
}

const std::string& inf_last_message() {
    return last_message();
}

int32_t inf_map_isam_error(int32_t isam) {
    switch (isam) {
        case 0: return 0;
        case -107:
        case -143:
        case -144:
        case -154: return E_QDM_LOCKED;
        case -106:
        case -113: return E_QDM_TABLE_LOCKED;
        case -108: return E_QDM_KEY_EXISTS;
        case -110: return E_QDM_END_OF_FILE;
        case -111: return E_QDM_NO_RECORD;
        case -100: return E_QDM_DUPLICATE;
        case -129: log_mesg("INFORMIX_LIMIT", 0, "Too many users !!. ISAM Error %d\n", isam); return E_QDM_NO_SERVER;
        case -123:
            log_mesg("INFORMIX_MEMORY", 0, "Informix shared memory not up !!. ISAM Error %d\n", isam);
            return E_QDM_DATABASE_OFF;
        default: return kNativeErrorBase - isam;
    }
}

int32_t inf_map_error(std::string_view operation, const esql::Status& status) {
    const int32_t code = status.sqlcode;
    if (code == kNotFound) return E_QDM_NO_RECORD;
    if (code == 0 || contains(kIsamCodes, code)) return inf_map_isam_error(status.diagnostics[esql::kIsamError]);
    for (const CodeGroup& group : kGroups) {
        if (contains(group.codes, code)) return group.error;
    }
    switch (code) {
        case -206:
            log_mesg("TABLE_NOT_FOUND", 0, "Table %.*s doesn't exist.",
                     static_cast<int>(strnlen(status.parameter, sizeof status.parameter)), status.parameter);
            return E_QDM_NO_TABLE;
        case -406:
            log_mesg("INFORMIX_MEMORY", 0, "Insufficient memory to run query. SQL error %d\n", code);
            return E_QDM_MEMORY;
        case -999: log_mesg("LONG_TRANSACTION", 0, "Long Transaction is aborted\n"); return E_QDM_TRANSACTION_ABORTED;
        default: break;
    }
    if (contains(kLostLinkCodes, code)) return lost_link(operation, status);
    const std::string_view state(status.sqlstate, strnlen(status.sqlstate, sizeof status.sqlstate));
    if (operation != kLogonOperation && contains(kLostLinkStates, state)) {
        log_mesg("CONNECT", 0, "Informix connection lost. SQL error %d\n", code);
        return E_QDM_CONNECTION_LOST;
    }
    return kNativeErrorBase - code;
}

void inf_log_error_detail(std::string_view operation, const esql::Status& status) {
    const std::string keyword(operation);
    const std::string message = inf_message_text(status, kDetailMessageSize);
    const int32_t* d = status.diagnostics;
    log_mesg(keyword.c_str(), 0, "Code %d ISAM err %d #rows %d Lrow %d Offset %d\n", status.sqlcode,
             d[esql::kIsamError], d[esql::kRowsProcessed], d[esql::kLastRowId], d[esql::kErrorOffset]);
    if (status.warnings[esql::kWarningAny] != 'W') {
        log_mesg("INFORMIX_ERROR_MESSAGE", 0, "%s\n", message.c_str());
        return;
    }
    int last = 0;
    for (int i = 1; i <= 7; ++i) {
        if (status.warnings[i] == 'W') last = i;
    }
    const std::string flag = last == 0 ? std::string() : "sqlwarn" + std::to_string(last) + " set";
    log_mesg("INFORMIX_ERROR_MESSAGE", 0, "%s !!! WARNING !!! %s\n", message.c_str(), flag.c_str());
}

int32_t inf_report_error(std::string_view operation, const esql::Status& status) {
    const int32_t isam = status.diagnostics[esql::kIsamError];
    if ((status.sqlcode != 0 || isam != 0) && status.sqlcode != kNotFound) {
        last_message() = inf_message_text(status, kReportedMessageSize);
        dbs_log_trace("\nInformix Error SQLCODE : %d ISAMCODE : %d MSG %s\n", status.sqlcode, isam,
                      last_message().c_str());
    }
    const int32_t error = inf_map_error(operation, status);
    if (error > kNativeErrorBase && error != kStalePlanError) inf_log_error_detail(operation, status);
    dbs_log_trace("QDM Error %d returned\n\n", error);
    return error;
}

int32_t inf_report_last(std::string_view operation) {
    return inf_report_error(operation, *esql_calls.esql_status());
}

}  // namespace tarv::driver
