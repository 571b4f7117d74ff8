/*
 * Keeps, for one process, a map from table and column keys to the strongest audit mode given for
 * each. A client fills it from lib/audit_cols and copies it into a request with auditcols_send;
 * the receiving end merges that request in with auditcols_receive. Both ways go through
 * AuditColumns::raise, so neither the order of entries nor duplicates change the modes. The
 * queries take the highest mode among the keys that can cover a table or column. An empty map
 * answers that nothing is audited, so a caller needs auditcols_in_force to tell that from having
 * no audit table.
 */
#include "db/protocol/audit_columns.h"

#include <algorithm>
#include <map>

#include "db/common/permission.h"
#include "env/files/directories.h"
#include "env/log/log.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr const char* kFileArea = "Read audit_cols";
constexpr size_t kMaxColumnName = 8;

// The order is by strength, for modes are combined with std::max, and a new mode must take its
// place in it. The numbers also travel in AuditColsRequest, so both ends must agree on them.
enum AuditMode : int32_t { kLogNever, kSomeColumnLogged, kLogWhenChanged, kLogAlways };

struct AuditColumns {
    bool in_force = false;
    int32_t file_time = 0;
    std::map<std::string, int32_t, std::less<>> modes;  // by "table:company" and "table:company:column"

    void raise(const std::string& key, int32_t mode) { modes[key] = std::max(modes[key], mode); }

    int32_t mode(std::string_view key) const {
        const auto found = modes.find(key);
        return found != modes.end() ? found->second : kLogNever;
    }
};

/// Read at logon and kept until the process ends, or until it is pointed at another environment.
AuditColumns& audit_columns_state() {
    static AuditColumns& state = forgettable(*new AuditColumns);
    return state;
}

bool refuse(const char* what, std::string_view text) {
    log_mesg("Reading audit_cols file", 0, "Warning %s '%s' invalid", what, std::string(text).c_str());
    return false;
}

// "007" and "*" pass as companies, "7" does not. A table name shorter than kTableNameLength passes
// only when no column is given.
bool auditcols_check_entry(std::string_view table, std::optional<std::string_view> column, std::string_view company) {
    if (table.size() > kTableNameLength) return refuse("tablename", table);
    if (column && (column->empty() || column->size() > kMaxColumnName)) return refuse("columnname", *column);
    if (company != "*" && (company.size() != 3 || !std::ranges::all_of(company, is_digit))) {
        return refuse("company number", company);
    }
    if (!column || table.size() == kTableNameLength) return true;
    log_mesg("Reading audit_cols file", 0, "Warning no columns allowed with partial table specification");
    return false;
}

// For a full table name T, "T:100,200:C:a" raises T:100 and T:200 to kSomeColumnLogged, and
// T:100:a and T:200:a to kLogWhenChanged. Without columns, "T:100:A" raises T:100 itself to
// kLogAlways.
bool insert_line(std::string_view line) {
    const std::string_view table = take_field(line, ':');
    const std::string_view companies = take_field(line, ':');
    const std::string_view letter = take_field(line, ':');
    if (table.empty() || companies.empty() || (letter != "A" && letter != "C")) return false;
    const AuditMode mode = letter == "A" ? kLogAlways : kLogWhenChanged;

    for (const std::string_view company : split(companies, ',')) {
        const std::string key = std::string(table) + ':' + std::string(company);
        if (!auditcols_check_entry(table, std::nullopt, company)) return false;
        audit_columns_state().raise(key, line.empty() ? mode : kSomeColumnLogged);
        for (const std::string_view column : split(line, ',')) {
            if (!auditcols_check_entry(table, column, company)) return false;
            // The column "*" stands for the whole table, so its mode goes to the table's own key,
            // over the kSomeColumnLogged set above.
            audit_columns_state().raise(column == "*" ? key : key + ':' + std::string(column), mode);
        }
    }
    return true;
}

bool insert_lines(std::string_view text) {
    int number = 0;
    for (const std::string_view line : split_lines(text)) {
        if (line.empty() || line.starts_with('#')) continue;
        // Blank lines and comments are not counted: a bad entry after three comment lines is
        // reported as #1.
        ++number;
        if (insert_line(line)) continue;
        log_mesg(kFileArea, 0, "Error in processing $QRV/lib/audit_cols file at line #%d [%s]", number,
                 std::string(line).c_str());
        return false;
    }
    return true;
}

/// The keys are those of the plain table permissions.
int32_t table_mode(const std::string& table, Compnr compnr) {
    int32_t highest = kLogNever;
    // The highest level wins, so a specific entry cannot lower what a more general one asks for.
    for (int level = kKeyTableCompany; level <= kLastTableKey; ++level) {
        highest = std::max(highest, audit_columns_state().mode(convert_name_for_level(table, compnr, level)));
    }
    return highest;
}

const char* mode_name(int32_t mode) {
    switch (mode) {
        case kLogNever: return "log never";
        case kSomeColumnLogged: return "some column logged";
        case kLogWhenChanged: return "log when changed";
        case kLogAlways: return "log always";
        default: return "???";
    }
}

}  // namespace

int auditcols_read_file() {
    const StreamPtr file = al_qrv_path_list("lib/audit_cols");
    if (!file) return 0;
    // The modification time is sent along by auditcols_send, so a stream that is not a local file
    // fails here just as a failed sfstat does.
    const std::optional<FileStatus> status = (file->flags() & kStreamNotLocalFile) ? std::nullopt : sfstat(*file);
    if (!status) {
        log_mesg(kFileArea, 0, "Cannot determine last modification time of $QRV/lib/audit_cols");
        return -1;
    }
    const std::optional<std::string> text = sread_all(*file);
    if (!text) {
        log_mesg(kFileArea, 0, "Error in reading %d bytes from $QRV/lib/audit_cols file",
                 static_cast<int>(status->size));
        return -1;
    }
    if (!insert_lines(*text)) return -1;
    // Reached only when every line was accepted; a failed read leaves file_time and in_force as
    // they were.
    audit_columns_state().file_time = static_cast<int32_t>(status->modified);
    audit_columns_state().in_force = true;
    return 0;
}

bool auditcols_in_force() {
    return audit_columns_state().in_force;
}

int32_t auditcols_file_time() {
    return audit_columns_state().file_time;
}

bool auditcols_table_audited(std::string_view table, Compnr compnr) {
    return table_mode(plain_version_name(table), compnr) > kLogNever;
}

// After "T:100:C:a", column a of T in company 100 is logged when changed. Column b gets no further
// than kSomeColumnLogged, through the table's key, and so kNever, although auditcols_table_audited
// is true for T.
ColumnAudit auditcols_column_mode(std::string_view table, std::string_view column, Compnr compnr) {
    const std::string name = plain_version_name(table);
    int32_t highest = table_mode(name, compnr);
    for (const int level : {kKeyTableCompany, kKeyTable}) {
        const std::string key = convert_name_for_level(name, compnr, level) + ':' + std::string(column);
        highest = std::max(highest, audit_columns_state().mode(key));
    }
    if (highest == kLogAlways) return ColumnAudit::kAlways;
    return highest == kLogWhenChanged ? ColumnAudit::kWhenChanged : ColumnAudit::kNever;
}

AuditColsRequest auditcols_send() {
    AuditColsRequest request{.file_time = audit_columns_state().file_time, .entries = {}};
    for (const auto& [key, mode] : audit_columns_state().modes) request.entries.push_back({key, mode});
    return request;
}

// Merges rather than replaces: a second request can only raise modes, while its file time takes
// the place of the old one. A request without entries also sets in_force.
void auditcols_receive(const AuditColsRequest& request) {
    for (const AuditColsRequest::Entry& entry : request.entries) audit_columns_state().raise(entry.key, entry.mode);
    audit_columns_state().file_time = request.file_time;
    audit_columns_state().in_force = true;
}

void auditcols_print(std::FILE* file) {
    std::fputs("Auditcols entries:\n", file);
    for (const auto& [key, mode] : audit_columns_state().modes)
        std::fprintf(file, "  Key: %-30s  %s\n", key.c_str(), mode_name(mode));
}

}  // namespace tarv
