/*
 * Builds the SQL text that creates, drops, locks, clears, counts and grants tables and indexes,
 * without running any of it. msql_build_table_statement picks a builder by kind, and the builders
 * join the dictionary entry with clauses made from storage parameter texts and settings. An empty
 * clause means that nothing was asked for, while an absent optional means that a value was refused
 * or a lookup failed; the builders pass that absence up rather than return a partial statement. A
 * refused value leaves its message open, so whoever receives the absent result has to flush it.
 */
#include "driver/msql/ddl_text.h"

#include <sqlext.h>

#include <algorithm>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/parameter_files.h"
#include "driver/msql/diagnostics.h"
#include "driver/msql/dialect.h"
#include "driver/msql/odbc.h"
#include "driver/msql/settings.h"
#include "text/store_mode.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr int32_t kMaxFillFactor = 100;

/// The value after a keyword of the parameter text, which runs to the next blank; nothing when it is absent.
std::optional<std::string> value_after(std::string_view text, std::string_view upper, std::string_view lower) {
    // The upper-case spelling is looked for first and the lower-case one only if that fails. A
    // mixed spelling such as "Fillfactor" counts as absent.
    size_t at = text.find(upper);
    if (at == std::string_view::npos) at = text.find(lower);
    if (at == std::string_view::npos) return std::nullopt;
    // The step past the keyword uses the length of the upper spelling even after a match of the
    // lower one, so both must be equally long.
    at += upper.size();
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    // Only a space ends the value: "FILLFACTOR 80 FILEGROUP data" gives "80" for FILLFACTOR. A
    // keyword at the very end gives an empty string, which is not the same as an absent value.
    const size_t end = text.find(' ', at);
    return std::string(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
}

// The return type is nullopt_t so that a caller can return the result directly as its own empty
// optional. The message is begun but not ended here.
std::nullopt_t refuse(const char* what, std::string_view value) {
    dbs_errno = E_QDM_CONFIG;
    msql_mesg_begin();
    dbs_mesg_printf("\n%s '%.*s' is not accepted: the statement is not run.", what, static_cast<int>(value.size()),
                    value.data());
    return std::nullopt;
}

}  // namespace

std::optional<std::string> msql_collation_clause(bool unicode) {
    const MsqlSettings& settings = msql_settings();
    const std::string& collation = unicode ? settings.unicode_collation : settings.native_collation;
    // No collation set is a valid state and gives an empty clause, so it must be told apart from
    // the nullopt of a refused name.
    if (collation.empty()) return "";
    if (!msql_is_plain_name(collation))
        return refuse(unicode ? "The collation msql_unicode_collation" : "The collation msql_native_collation",
                      collation);
    return " COLLATE " + collation;
}

namespace {

std::optional<std::string> create_table(const dbs_dd& dd) {
    const std::optional<std::string> parameters = qdb_read_storage_params(dd.name, dd.phys_compnr, kWholeTable);
    if (!parameters) return std::nullopt;
    std::string text = formatted("CREATE TABLE %s (", dd.phys_name.c_str());
    for (size_t i = 0; i < dd.columns.size(); ++i) {
        const dbs_column& column = dd.columns[i];
        const std::optional<std::string> type = msql_column_type_text(dd, column);
        if (!type) return std::nullopt;
        if (i > 0) text += ",";
        // The type text already carries its COLLATE clause, which has to stand before NOT NULL, as
        // in "name CHAR(10) COLLATE x NOT NULL".
        text += formatted("%s %s %s", column.db_name.c_str(), type->c_str(), "NOT NULL");
    }
    text += ")";
    const std::optional<std::string> group = msql_filegroup_clause(*parameters);
    if (!group) return std::nullopt;
    return text + *group;
}

// Sets dbs_errno itself when the number is unknown, so the callers only have to pass the failure
// on.
const dbs_index* index_of(const dbs_dd& dd, int32_t number) {
    const dbs_index* index = dbs_dd_find_index(dd, number);
    if (!index) dbs_errno = E_QDM_BAD_KEY;
    return index;
}

std::optional<std::string> create_index(const dbs_dd& dd, int32_t number) {
    const dbs_index* index = index_of(dd, number);
    if (!index) return std::nullopt;
    const std::optional<std::string> name = msql_index_name(dd, *index);
    if (!name) return std::nullopt;
    const std::optional<std::string> own = qdb_read_storage_params(dd.name, dd.phys_compnr, number);
    const std::optional<std::string> table = qdb_read_storage_params(dd.name, dd.phys_compnr, kWholeTable);
    if (!own || !table) return std::nullopt;
    // The table's parameters go before the index's own. With "CLUSTER 2" on the table, index 2
    // becomes clustered and index 1 nonclustered; with no CLUSTER in either text the number is 1,
    // so index 1 is clustered.
    const char* keyword = msql_cluster_number(*table, *own) == number ? "CLUSTERED " : "NONCLUSTERED ";
    std::string text;
    // Index 1 becomes a primary key constraint unless the setting disables it. An index made this
    // way has to be dropped as a constraint, with kDropPrimaryIndex, because SQL Server does not
    // accept DROP INDEX for it.
    if (number == 1 && msql_settings().disable_primarykey == 0) {
        text = formatted("ALTER TABLE %s ADD CONSTRAINT %s PRIMARY KEY %s (", dd.phys_name.c_str(), name->c_str(),
                         keyword);
    } else {
        text = formatted("CREATE %s%sINDEX %s ON %s (", index->dupl ? "" : "UNIQUE ", keyword, name->c_str(),
                         dd.phys_name.c_str());
    }
    for (size_t i = 0; i < index->parts.size(); ++i) {
        if (i > 0) text += ",";
        text += index->parts[i]->db_name.c_str();
    }
    text += ")";
    const std::optional<std::string> fill = msql_fillfactor_clause(*own);
    // The file group is only worked out once the fill factor was accepted, so a present group
    // implies a present fill and the one check below covers both.
    const std::optional<std::string> group = fill ? msql_filegroup_clause(*own) : std::nullopt;
    if (!group) return std::nullopt;
    // SQL Server's grammar wants WITH before ON, so the order of the two clauses matters.
    return text + *fill + *group;
}

std::optional<std::string> drop_index(const dbs_dd& dd, int32_t number, bool constraint) {
    const dbs_index* index = index_of(dd, number);
    if (!index) return std::nullopt;
    const std::optional<std::string> name = msql_index_name(dd, *index);
    if (!name) return std::nullopt;
    // The caller decides between the two forms; nothing here checks whether the index was created
    // as a constraint.
    return constraint ? formatted("ALTER TABLE %s DROP CONSTRAINT %s", dd.phys_name.c_str(), name->c_str())
                      : formatted("DROP INDEX %s.%s", dd.phys_name.c_str(), name->c_str());
}

std::optional<std::string> grant(const dbs_dd& dd) {
    const std::string& group = msql_server().accounts.group.name;
    if (!msql_is_plain_name(group)) return refuse("The group name", group);
    // The account granted to is the group name with a "g" appended: "abc" becomes "abcg". The
    // plain-name check keeps a double quote out of the quoted identifier.
    return formatted("GRANT %s ON %s TO \"%sg\"", "SELECT, INSERT, UPDATE, DELETE", dd.phys_name.c_str(),
                     group.c_str());
}

std::optional<std::string> lock(const dbs_dd& dd, int32_t hint) {
    if (hint != kTabLockX && hint != kTabLock) {
        dbs_internal_error(Condition::kIllegal, {int64_t{hint}});
        msql_mesg_begin();
        dbs_mesg_printf("\nError in lock table %s.", dd.phys_name.c_str());
        // Unlike a refused setting, a bad hint is written to the log at once, so no message stays
        // pending from here.
        msql_mesg_end();
        return std::nullopt;
    }
    // No row meets 1=2, so the count is 0; the statement is run for its table hint and not for its
    // result.
    return formatted("SELECT count(*) from %s (%s) where 1=2", dd.phys_name.c_str(),
                     hint == kTabLockX ? "TABLOCKX" : "TABLOCK");
}

}  // namespace

const char* msql_statement_kind_name(MsqlStatementKind kind) {
    constexpr const char* kNames[] = {
        "MSQL_CREATE_TABLE", "MSQL_DROP_TABLE", "MSQL_CREATE_INDEX", "MSQL_DROP_INDEX",   "MSQL_LOCK_TABLE",
        "MSQL_CLEAR_TABLE",  "MSQL_NR_ROWS",    "MSQL_GRANT_TABLE",  "MSQL_CLEAR_REFCNT", "MSQL_DROP_PRIMARY_INDEX"};
    const int number = static_cast<int>(kind);
    // The kinds start at 1 and the table at 0: kDropPrimaryIndex is 10 and reads entry 9. A new
    // kind needs its name at the matching place.
    return number >= 1 && number <= static_cast<int>(std::size(kNames)) ? kNames[number - 1] : "UNKNOWN";
}

bool msql_is_plain_name(std::string_view name) {
    if (name.empty() || is_digit(name.front())) return false;
    return std::ranges::all_of(name, [](char c) { return is_letter(c) || is_digit(c) || c == '_'; });
}

// The argument is an index number for the index kinds and a lock hint for kLockTable; the other
// kinds ignore it.
std::optional<std::string> msql_build_table_statement(const dbs_dd& dd, MsqlStatementKind kind, int32_t argument) {
    const char* table = dd.phys_name.c_str();
    switch (kind) {
        case MsqlStatementKind::kCreateTable: return create_table(dd);
        case MsqlStatementKind::kDropTable: return formatted("DROP TABLE %s", table);
        case MsqlStatementKind::kCreateIndex: return create_index(dd, argument);
        case MsqlStatementKind::kDropIndex: return drop_index(dd, argument, false);
        case MsqlStatementKind::kDropPrimaryIndex: return drop_index(dd, argument, true);
        case MsqlStatementKind::kLockTable: return lock(dd, argument);
        case MsqlStatementKind::kClearTable: return formatted("DELETE from %s", table);
        // NOLOCK reads without shared locks, so the count does not wait for writers but may
        // include rows that are not committed.
        case MsqlStatementKind::kCountRows: return formatted("SELECT count(*) FROM %s (NOLOCK)", table);
        case MsqlStatementKind::kGrantTable: return grant(dd);
        case MsqlStatementKind::kClearRefcnt: {
            // A table without both counter columns has nothing to reset; the break leads to the
            // internal error below the switch, as does a kind outside the enumeration.
            if (!dd.refcntd || !dd.refcntu) break;
            const char *a = dd.refcntd->db_name.c_str(), *b = dd.refcntu->db_name.c_str();
            // The condition leaves rows alone whose counters are both 0 already.
            return formatted("UPDATE %s SET %s=0, %s=0 where %s != 0 or %s != 0", table, a, b, a, b);
        }
    }
    dbs_internal_error(Condition::kIllegal, {int64_t{static_cast<int>(kind)}, std::string_view(dd.phys_name)});
    return std::nullopt;
}

std::optional<std::string> msql_column_type_text(const dbs_dd& dd, const dbs_column& column) {
    const bool unicode = TSSis_utft();
    // A db_size of 11 gives a narrow length of 10; a db_size of 22 gives a wide length of 10,
    // since wide characters take two bytes each.
    const int32_t narrow = column.db_size - 1, wide = column.db_size / 2 - 1;
    std::string text;
    bool is_text = true, national = false;
    switch (column.db_type) {
        // In Unicode mode a narrow column turns into a national type but keeps its narrow length,
        // so a db_size of 11 gives NCHAR(10). It then also takes the Unicode collation.
        case SQL_CHAR: text = formatted(unicode ? "NCHAR(%d)" : "CHAR(%d)", narrow), national = unicode; break;
        case SQL_VARCHAR: text = formatted(unicode ? "NVARCHAR(%d)" : "VARCHAR(%d)", narrow), national = unicode; break;
        case SQL_WCHAR: text = formatted("NCHAR(%d)", wide), national = true; break;
        case SQL_WVARCHAR: text = formatted("NVARCHAR(%d)", wide), national = true; break;
        default: is_text = false; break;
    }
    if (is_text) {
        const std::optional<std::string> collation = msql_collation_clause(national);
        if (!collation) return std::nullopt;
        return text + *collation;
    }
    switch (column.db_type) {
        case SQL_INTEGER: return "INTEGER";
        case SQL_SMALLINT: return "SMALLINT";
        case SQL_TINYINT: return "TINYINT";
        case SQL_FLOAT:
        case SQL_DOUBLE: return "FLOAT";
        case SQL_REAL: return "REAL";
        case SQL_TYPE_TIMESTAMP: return "DATETIME";
        case SQL_VARBINARY:
            return column.type == ValueType::kBlob ? std::string("VARBINARY(max)") : formatted("VARBINARY(%d)", narrow);
        case SQL_BINARY: return formatted("BINARY(%d)", narrow);
        default: break;
    }
    dbs_internal_error(Condition::kIllegal, {int64_t{column.db_type}, std::string_view(dd.phys_name),
                                             std::string_view(column.name.c_str())});
    return std::nullopt;
}

std::optional<std::string> msql_fillfactor_clause(std::string_view parameters) {
    const std::optional<std::string> value = value_after(parameters, "FILLFACTOR", "fillfactor");
    if (!value) return "";
    // The limit of three digits keeps std::stoi within its range. "0" and "100" pass, "101" fails
    // on the value, and a keyword without a value fails as empty.
    const bool digits = !value->empty() && value->size() <= 3 && std::ranges::all_of(*value, is_digit);
    if (!digits || std::stoi(*value) > kMaxFillFactor) return refuse("The FILLFACTOR", *value);
    return " WITH FILLFACTOR=" + *value;
}

std::optional<std::string> msql_filegroup_clause(std::string_view parameters) {
    const std::optional<std::string> value = value_after(parameters, "FILEGROUP", "filegroup");
    if (!value) return "";
    // A plain name cannot contain "]", which would end the bracketed identifier early.
    if (!msql_is_plain_name(*value)) return refuse("The FILEGROUP", *value);
    return " ON [" + *value + "]";
}

int32_t msql_cluster_number(std::string_view table_parameters, std::string_view index_parameters) {
    for (const std::string_view text : {table_parameters, index_parameters}) {
        const std::optional<std::string> value = value_after(text, "CLUSTER", "cluster");
        // A value that is no number of one to five digits is passed over, not refused, and the
        // next text is tried. "CLUSTER x" on the table and "CLUSTER 3" on the index give 3.
        if (value && !value->empty() && value->size() < 6 && std::ranges::all_of(*value, is_digit))
            return std::stoi(*value);
    }
    return 1;
}

}  // namespace tarv::driver
