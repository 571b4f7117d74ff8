/*
 * Turns a table's dictionary description into the AuditDd that its audit trail is written by, or
 * refuses the table. audit_handle_ddinfo drives the work: it counts the audited columns, checks or
 * makes the directory of the trail, puts the audited primary key columns first and the others
 * behind them in dictionary order, and then settles which ones are logged even when unchanged. The
 * working unit is the ColumnGroup, since one client column may be spread over several database
 * columns. A refusal sets dbs_errno, is logged, and drops the half-built description.
 */
#include "driver/audit/table_setup.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "db/protocol/audit_columns.h"
#include "driver/audit/audit_log.h"
#include "driver/audit/audit_set.h"
#include "driver/audit/trail_files.h"
#include "driver/common/errors.h"
#include "driver/framework/dictionary/dictionary.h"
#include "env/files/file_names.h"
#include "env/log/log.h"
#include "platform/file.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr int32_t kMultiLanguageExtra = 10;
constexpr int64_t kLargestImageLength = 65535;

/// A client column: its first database column and the pieces that continue it.
struct ColumnGroup {
    // Points into dd.columns, so a group is valid only while the dbs_dd lives and its columns stay
    // where they are.
    const dbs_column* base;
    // Bytes of the base and its continuing pieces together: a base of 20 with pieces of 20 and 5
    // gives 45.
    int32_t total_size;
};

// Walks the columns once and relies on the pieces lying behind their base: a column without
// kColBase adds its size to the group opened last. Pieces before the first base are passed over.
std::vector<ColumnGroup> column_groups(const dbs_dd& dd) {
    std::vector<ColumnGroup> groups;
    for (const dbs_column& column : dd.columns) {
        // The uuid column ends the walk, so neither it nor a column behind it can be audited. A
        // null uuid matches nothing, and the whole list is taken.
        if (&column == dd.uuid) break;
        if (column.has(kColBase)) {
            groups.push_back({&column, column.size});
        } else if (!groups.empty()) {
            groups.back().total_size += column.size;
        }
    }
    return groups;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // The casts are needed because std::tolower is undefined for a negative char.
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

std::string table_of(const dbs_dd& dd) {
    return plain_version_name(dd.name.view());
}

// While auditcols_in_force() is false, the dictionary's kColAudit flag alone decides; otherwise
// the flag is ignored and auditcols_column_mode decides. Counting and building both ask here, so
// they agree on the columns.
bool is_audited(const dbs_dd& dd, const dbs_column& column) {
    if (!auditcols_in_force()) return column.has(kColAudit);
    if (!column.has(kColBase)) return false;
    // Tested before the column mode is looked up, so no mode can bring these columns in.
    if (starts_with_ignoring_case(column.name.view(), "Refcntu") ||
        starts_with_ignoring_case(column.name.view(), "Refcntd"))
        return false;
    return auditcols_column_mode(table_of(dd), column.name.view(), static_cast<Compnr>(dd.log_compnr)) !=
           ColumnAudit::kNever;
}

// Works out the space of a client column in an image. A plain column takes the whole group with
// depth 1: pieces of 30 and 12 give size 42. An array takes the size of one element: a group of 12
// bytes with depth 3 gives size 4. A multi-language column keeps its base's size and depth, and
// its db_size is 10 higher than its size.
AuditColumn audit_column(const dbs_dd& dd, const ColumnGroup& group) {
    const dbs_column& base = *group.base;
    AuditColumn column;
    column.position = static_cast<int32_t>(group.base - dd.columns.data());
    column.name = base.name.str();
    column.type = base.c_type;
    // A depth of 0 becomes 1, as an array's total size is divided by it below.
    column.depth = static_cast<uint8_t>(std::max<int>(base.depth, 1));
    column.offset = base.offset;
    // A compressed array counts as one value of the whole group's size, not as separate elements.
    const bool array = base.has(kColArray) && !base.has(kColCompressed);
    column.size = column.multi_language() ? base.size : array ? group.total_size / column.depth : group.total_size;
    if (!column.multi_language() && !array) column.depth = 1;
    column.db_size = column.size + (column.multi_language() ? kMultiLanguageExtra : 0);
    return column;
}

void trace_column(const dbs_column& column) {
    if (!audit_logging(kAuditTrace)) return;
    audit_trace("In audit_handle_ddinfo column '%s' sz %d el %d dep %d db_sz %d, flags:", column.name.c_str(),
                column.size, column.element, column.depth, column.db_size);
    static constexpr std::pair<uint16_t, const char*> kWords[] = {
        {kColArray, " ARRAY"}, {kColContinued, " CONT"},   {kColSplit, " SPLIT"},
        {kColAudit, " AUDIT"}, {kColCompressed, " COMPR"}, {kColKey, " KEY"},
        {kColMlf, " MLF"},     {kColTrin, " TRIN"},        {kColBinary, " BIN"}};
    if (column.flags != 0) {
        audit_trace("%s", column.has(kColBase) ? " BASE" : "     ");
        for (const auto& [bit, word] : kWords) {
            if (column.has(bit)) audit_trace("%s", word);
        }
    }
    audit_trace("\n");
}

/// Makes each missing level of `directory`, for the owner and the environment's group.
bool make_trail_directory(const std::string& directory) {
    size_t slash = directory.starts_with('/') ? 1 : 0;
    // Each turn cuts the path at the next slash: /a/b gives /a, then /a/b. When no slash is left,
    // substr takes the whole path, and the loop ends after that deepest level.
    while (slash != std::string::npos) {
        slash = directory.find('/', slash + 1);
        const std::string level = directory.substr(0, slash);
        if (platform::file_exists(level)) continue;
        // EEXIST counts as success, as another process may make the same level between the test
        // and this call.
        if (const platform::Status made = platform::make_directory(level); !made && made.error().number != EEXIST) {
            // check_audit_setup takes the reason from errno, so it is set right before returning.
            errno = made.error().number;
            return false;
        }
        // A level that cannot be opened here stays as it was made and does not fail the call.
        if (platform::Result<platform::Descriptor> opened = platform::open_directory(level))
            share_new_file(opened->number(), true);
    }
    return true;
}

// Always returns false, so that a caller can set the error, log and leave in one statement. The
// format has to take two strings, the table's name and the path.
bool refuse(const AuditDd& dd, int32_t error, const char* format, const std::string& path) {
    dbs_errno = error;
    log_mesg("check_audit_setup", 1, format, dd.name().c_str(), path.c_str());
    return false;
}

// Needs dd.table and dd.company, and leaves the trail's place in dd.info_path. A missing info file
// is no error; an existing one must be readable and writable.
bool check_audit_setup(AuditDd& dd) {
    std::string table = dd.table;
    // Only the local copy used for the path lookup is changed; dd.table and the name in messages
    // keep their first letter.
    if (!table.empty()) table[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(table[0])));
    const std::optional<std::string> path = explode_audit(table, dd.company);
    if (!path) {
        dbs_errno = errno != 0 ? errno : ENOENT;
        log_mesg("check_audit_setup", 1, "No path found for %s\n", dd.name().c_str());
        return false;
    }
    dd.info_path = *path;
    std::ranges::replace(dd.info_path, '\\', '/');
    if (dd.info_path.empty()) return true;
    const size_t slash = dd.info_path.find_last_of('/');
    // Without a directory part, or right under the root, there is no directory to make, so the
    // table passes at once.
    if (slash == std::string::npos || slash == 0) return true;
    const std::string directory = dd.info_path.substr(0, slash);
    if (!platform::file_exists(directory)) {
        if (!make_trail_directory(directory))
            return refuse(dd, errno, "make_dir failed for table %s path %s\n", directory);
        audit_trace("In check_audit_setup, directory %s created\n", directory.c_str());
        return true;
    }
    if (const platform::Status access = platform::check_access(directory, platform::kMayRead | platform::kMayWrite);
        !access)
        return refuse(dd, access.error().number, "Directory write access denied for table %s path %s\n", directory);
    if (platform::file_exists(dd.info_path)) {
        if (const platform::Status access =
                platform::check_access(dd.info_path, platform::kMayRead | platform::kMayWrite);
            !access)
            return refuse(dd, access.error().number, "Info file access denied for %s%s\n", "");
    }
    return true;
}

/// Whether every image of the table fits the 16-bit lengths of the trail.
bool images_fit(const AuditDd& dd) {
    // Columns of 4, 10 and 30 bytes give 11 + 11 + 23 + 63 = 108, of which 106 count against the
    // limit. The sum is 64 bits wide, so that many large columns cannot overflow it.
    int64_t update = kImageHeaderSize;
    for (const AuditColumn& column : dd.columns) {
        // seq_columns narrows this number to uint16_t, which would cut a larger one.
        if (column.image_bytes() > UINT16_MAX) return false;
        update += 3 + 2 * int64_t{column.image_bytes()};
    }
    return int64_t{dd.audit_row_len} + 9 <= kLargestImageLength && update - 2 <= kLargestImageLength;
}

}  // namespace

// Also runs when audit_handle_ddinfo gives up halfway, since the unique_ptr then destroys the
// description.
AuditDd::~AuditDd() {
    release_handler(*this);
}

// Built on the first call and kept, so table and company must be set before it and later changes
// to them do not show. Table "abc" of company 7 gives "abc007".
const std::string& AuditDd::name() const {
    if (name_.empty()) name_ = formatted("%s%03d", table.c_str(), company);
    return name_;
}

std::vector<SeqColumn> AuditDd::seq_columns() const {
    std::vector<SeqColumn> list;
    list.reserve(columns.size());
    for (const AuditColumn& column : columns)
        list.push_back(
            {column.name.substr(0, 8), column.type, column.depth, static_cast<uint16_t>(column.image_bytes())});
    return list;
}

int32_t audit_db_size(const dbs_column& column) {
    return column.size + (column.c_type == 17 ? kMultiLanguageExtra : 0);
}

// Uses the same is_audited and audit_column as the full build, so its row length equals the
// audit_row_len of a table that is accepted.
AuditCount get_tbl_audit_info(const dbs_dd& dd) {
    AuditCount count;
    const std::vector<ColumnGroup> groups = column_groups(dd);
    for (const ColumnGroup& group : groups) {
        if (!is_audited(dd, *group.base)) continue;
        ++count.columns;
        count.row_length += audit_column(dd, group).image_bytes();
    }
    audit_trace("In get_tbl_audit_info '%s%03d' no_cols %zu, audited %d, len %d\n", table_of(dd).c_str(), dd.log_compnr,
                groups.size(), count.columns, count.row_length);
    return count;
}

std::unique_ptr<AuditDd> audit_handle_ddinfo(const dbs_dd& dd, int32_t& error) {
    error = 0;
    const AuditCount count = get_tbl_audit_info(dd);
    auto audit = std::make_unique<AuditDd>();
    audit->table = table_of(dd);
    audit->company = dd.log_compnr;
    audit->row_len = dd.row_len;
    // Here error stays 0, which tells a table that is not audited from one that was refused.
    if (count.columns == 0) {
        log_mesg("HANDLE_DDINFO", 0, "No audited columns in table %s\n", audit->name().c_str());
        return nullptr;
    }
    if (!check_audit_setup(*audit)) {
        error = dbs_errno;
        return nullptr;
    }
    const std::vector<ColumnGroup> groups = column_groups(dd);
    // Holds addresses of elements of groups, which must therefore not grow from here on.
    // Duplicates are recognised by these addresses too.
    std::vector<const ColumnGroup*> ordered;
    if (const dbs_index* const primary = dbs_dd_find_index(dd, kPrimaryIndex)) {
        for (const dbs_column* part : primary->parts) {
            // An index part may be a later piece of a client column, so it is also matched by
            // offset: a group at offset 20 with 12 bytes takes parts at 20 to 31.
            const auto group = std::ranges::find_if(groups, [&](const ColumnGroup& g) {
                return g.base == part ||
                       (g.base->offset <= part->offset && part->offset < g.base->offset + g.total_size);
            });
            if (group == groups.end() || !is_audited(dd, *group->base)) continue;
            if (std::ranges::find(ordered, &*group) == ordered.end()) ordered.push_back(&*group);
        }
    }
    // Only key columns are in the list so far, so this count is the border: with 2, columns[0] and
    // columns[1] are the key.
    audit->primary = static_cast<uint8_t>(ordered.size());
    for (const ColumnGroup& group : groups) {
        trace_column(*group.base);
        if (is_audited(dd, *group.base) && std::ranges::find(ordered, &group) == ordered.end())
            ordered.push_back(&group);
    }
    std::vector<std::string> names;
    for (const ColumnGroup* group : ordered) {
        const AuditColumn column = audit_column(dd, *group);
        // One such column refuses the whole table; it is not merely left out.
        if (column.type == 18) {
            dbs_errno = error = E_QDM_CONFIG;
            log_mesg("HANDLE_DDINFO", 1, "Auditing a BLOB column is not implemented (%s.%s)", audit->table.c_str(),
                     column.name.c_str());
            audit_trace("  ERROR: Auditing a BLOB column is not implemented (%s.%s)", audit->table.c_str(),
                        column.name.c_str());
            return nullptr;
        }
        audit_trace("  Column '%s' is audited\n", column.name.c_str());
        audit->multi_language |= column.multi_language();
        audit->audit_row_len += column.image_bytes();
        // Runs parallel to audit->columns, so that always[j] below speaks of columns[j].
        names.push_back(column.name);
        audit->columns.push_back(column);
    }
    // Stays empty while auditcols are in force, so the choice in the loop must not index it then.
    const std::vector<bool> always =
        auditcols_in_force() ? std::vector<bool>() : audit_set().always_logged(audit->table, audit->company, names);
    for (size_t j = 0; j < audit->columns.size(); ++j) {
        AuditColumn& column = audit->columns[j];
        column.always = auditcols_in_force()
                            ? auditcols_column_mode(audit->table, column.name, static_cast<Compnr>(audit->company)) ==
                                  ColumnAudit::kAlways
                            : always[j];
        audit_trace("  Log type auditcol %zu ddcol %d (%s): %s\n", j, column.position, column.name.c_str(),
                    column.always ? "Always logged" : "Logged when changed");
    }
    if (!images_fit(*audit)) {
        dbs_errno = error = E_QDM_AUDIT_SETUP;
        log_mesg("HANDLE_DDINFO", 1, "Images of table %s exceed the 16-bit lengths of the audit trail\n",
                 audit->name().c_str());
        return nullptr;
    }
    return audit;
}

}  // namespace tarv::driver
