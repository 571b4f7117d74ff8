/*
 * Writes SQL Server's spelling of operators, casts and hints into a statement's text. The
 * generator methods append to the context they are given and return 0, or -1 at a first failure,
 * with the text written so far left in place. Hints come from two sides: msql_select_hints gives
 * the trailing OPTION clause and records the request in the shared dialect object, and hints_text
 * then reads that request to give the tables of a query their WITH hints. msql_select_hints must
 * therefore run first for the same statement. The storage parameters of a table decide whether
 * index hints may be used for it.
 */
#include "driver/msql/dialect.h"

#include <algorithm>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/parameter_files.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/query/query_table.h"
#include "driver/framework/sql/context.h"
#include "driver/framework/sql/operands.h"
#include "driver/msql/diagnostics.h"
#include "driver/msql/settings.h"
#include "driver/msql/types.h"
#include "text/store_mode.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

// Slots in the operand list of a substring. Slot 2 is not read here, so the length is found at 3.
constexpr size_t kSubstringText = 0, kSubstringPosition = 1, kSubstringLength = 3;
constexpr int32_t kLongestSubstring = 8000;

int report_missing_offset() {
    dbs_begin_internal_error(Condition::kIllegal, {int64_t{0}});
    dbs_mesg_printf("Substring offset not set in operand.");
    return dbs_mesg_flush();
}

/// The word after `key` in a parameter text, which runs to the next blank; empty when the key is absent.
std::string word_after(std::string_view text, std::string_view upper, std::string_view lower) {
    // Just the two given spellings are tried, upper case first, so a key in mixed case counts as
    // absent.
    size_t at = text.find(upper);
    if (at == std::string_view::npos) at = text.find(lower);
    if (at == std::string_view::npos) return "";
    // The size of the upper spelling serves for both, so the two must be equally long. For
    // "CLUSTER  2 X" the blanks are skipped and "2" is returned.
    at += upper.size();
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    const size_t end = text.find_first_of(" \t", at);
    return std::string(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
}

bool has_word(std::string_view text, std::string_view upper, std::string_view lower) {
    return text.find(upper) != std::string_view::npos || text.find(lower) != std::string_view::npos;
}

/// The table hint of one table; empty when nothing is asked for.
std::string table_hint(bool locking, bool fast_first_row, std::string_view indexes) {
    // T-SQL does not accept an empty WITH (), so nothing at all is written when there is no hint.
    if (!locking && !fast_first_row && indexes.empty()) return "";
    std::string hint = "WITH (";
    if (locking) hint += " UPDLOCK ROWLOCK";
    if (fast_first_row) hint += " FASTFIRSTROW";
    hint += indexes;
    return hint + ") ";
}

bool is_locking(const dbs_sql_request& request) {
    return request.kind == StatementKind::kSelect && (request.select_flags & kSelectForUpdate) != 0;
}

}  // namespace

// One object serves all callers, so the request set in it stays in force until another is set.
MsqlDialect& msql_dialect() {
    static MsqlDialect dialect;
    return dialect;
}

SqlDialect::Written MsqlDialect::gen_mod(qdb_gen_context& context, qp_subexpr& subexpr) {
    if (qdb_gen_sub_operand(context, subexpr, 0, "1") < 0) return -1;
    if (qdb_gen_sub_operand(context << "% ", subexpr, 1, "2") < 0) return -1;
    return 0;
}

SqlDialect::Written MsqlDialect::gen_substr(qdb_gen_context& context, qp_subexpr& subexpr) {
    // A start position is required and its absence is an internal error; a missing length is
    // filled in below.
    if (!subexpr.operands[kSubstringPosition]) return report_missing_offset();
    if (qdb_gen_sub_operand(context << "substring(", subexpr, kSubstringText, "1") < 0) return -1;
    if (qdb_gen_sub_operand(context << ",", subexpr, kSubstringPosition, "2[POS]") < 0) return -1;
    if (subexpr.operands[kSubstringLength]) {
        if (qdb_gen_sub_operand(context << ",", subexpr, kSubstringLength, "2[SIZE]") < 0) return -1;
    } else {
        // SUBSTRING stops at the end of its text, so a length that is too large is harmless: an
        // offset of 3 without a length gives "substring(x,3,8000) ".
        context << formatted(",%d", kLongestSubstring);
    }
    context << ") ";
    return 0;
}

SqlDialect::Written MsqlDialect::gen_trim(qdb_gen_context& context, qp_operand& trim) {
    return qdb_gen_trim(context, trim);
}

SqlDialect::Written MsqlDialect::gen_cast_double(qdb_gen_context& context, qp_operand& operand) {
    // The mark is off while the operand itself is written, so that qdb_gen_expr does not see it as
    // still to be cast. It is set again whatever the result.
    operand.marks &= ~kMarkCastDouble;
    const int result = qdb_gen_expr(context << "CAST(", operand);
    operand.marks |= kMarkCastDouble;
    context << " AS FLOAT)";
    return result;
}

SqlDialect::Written MsqlDialect::gen_cast_char(qdb_gen_context& context, const qps_select_item& item) {
    // Nothing is written in these cases, and nullopt tells the caller so, as distinct from 0 for a
    // cast written and an error for one that failed.
    if (!item.in_text_expression || !item.column || msql_settings().disable_varchar != 0 || !is_text(item.column->type))
        return std::nullopt;
    const dbs_column& column = *item.column;
    const bool wide = TSSis_utft();
    int32_t length = msql_data_length(column.db_type, column.db_size);
    // NCHAR counts two-byte units, so in wide mode the length of a kTstring column is halved: 60
    // becomes NCHAR(30).
    if (wide && column.type == ValueType::kTstring) length /= 2;
    if (DbStatus status = qdb_gen_column(context << "CAST(", item.table->alias, column, item.language); !status)
        return dbs_return(status);
    context << formatted(" AS %s(%d))", wide ? "NCHAR" : "CHAR", length);
    return 0;
}

qdb_hints MsqlDialect::hints_text(const qps_select& select, const qps_hints& hints) {
    const MsqlSettings& settings = msql_settings();
    qdb_hints text;
    const bool wanted = !hints.no_hints;
    // Together with the next test this leaves FASTFIRSTROW to an opt_rows of exactly 0. A negative
    // value turns it off, and with a positive one msql_select_hints can write FAST n instead.
    bool fast_first_row = wanted && hints.row_mode == HintRowMode::kFirstRows && settings.opt_rows <= 0;
    if (settings.opt_rows < 0) fast_first_row = false;
    // Locks are part of what the statement means, so they are asked for even when the query says
    // it wants no hints.
    const bool locking = request_ && is_locking(*request_);
    for (const qps_table* table : select.tables) {
        std::string indexes;
        const auto hinted =
            std::ranges::find_if(hints.index_hints, [&](const auto& hint) { return hint.table == table; });
        // Without a dictionary entry or readable parameters there is no storage value, and the
        // table gets no index hint.
        const std::optional<StorageHints> storage = table->dd ? msql_storage_hints(*table->dd) : std::nullopt;
        if (wanted && hinted != hints.index_hints.end() && storage && storage->index_hints && storage->use_indexes) {
            std::vector<std::string> names;
            for (const uint8_t number : hinted->indexes) {
                const dbs_index* index = dbs_dd_find_index(*table->dd, number);
                // A number that names no index, or an index whose name cannot be formed, is passed
                // over; the remaining ones still make a hint.
                const std::optional<std::string> name = index ? msql_index_name(*table->dd, *index) : std::nullopt;
                if (name) names.push_back(*name);
            }
            if (!names.empty()) indexes = " INDEX ( " + join(names, ", ") + " )";
        }
        const std::string hint = table_hint(locking, fast_first_row, indexes);
        // Tables without a hint get no entry, so the result can be shorter than the table list.
        if (!hint.empty()) text.tables.emplace_back(table->number, hint);
    }
    // The join hint comes from the settings alone and applies even if the query has switched its
    // own hints off.
    if (!settings.join_hint.empty()) {
        text.join = settings.join_hint;
        dbs_log_trace("join hint: %s", settings.join_hint.c_str());
    }
    return text;
}

qdb_hints msql_select_hints(const dbs_sql_request& request) {
    // Set before the kind is tested, so that a request of another kind also replaces the previous
    // one. The pointer is kept, so the request must live as long as hints_text may be called for
    // it.
    msql_dialect().set_request(&request);
    qdb_hints hints;
    if (request.kind != StatementKind::kSelect) return hints;
    const int32_t opt_rows = msql_settings().opt_rows;
    if (request.query) {
        const std::optional<qps_hints>& given = request.query->hints;
        // A query without a hint block gets FAST by default; one with a block gets it only if the
        // block asks for something, and no_hints leaves both flags off.
        bool fast = !given.has_value();
        bool ordered = false;
        if (given && !given->no_hints) {
            fast = given->index_hints.size() > 0 || given->text.has_value() ||
                   given->row_mode == HintRowMode::kFirstRows || given->ordered;
            ordered = given->ordered;
        }
        // FAST needs a positive row count, whereas FORCE ORDER does not. With 10 rows and both
        // wanted the clause is " OPTION (FAST 10,FORCE ORDER) "; with 0 rows it is " OPTION (FORCE
        // ORDER) ".
        if (opt_rows <= 0) fast = false;
        if (fast || ordered) {
            std::string option = " OPTION (";
            if (fast) option += formatted("FAST %d", opt_rows);
            if (fast && ordered) option += ",";
            if (ordered) option += "FORCE ORDER";
            hints.trailing = option + ") ";
        }
        return hints;
    }
    if (opt_rows > 0) hints.trailing = formatted(" OPTION (FAST %d) ", opt_rows);
    // A request without a query has no table list to walk, so a single hint is recorded for every
    // table.
    const std::string table = table_hint(is_locking(request), opt_rows == 0, "");
    if (!table.empty()) hints.tables.emplace_back(qdb_hints::kEveryTable, table);
    return hints;
}

StorageHints msql_parse_storage_hints(std::string_view parameters) {
    StorageHints hints;
    if (has_word(parameters, "NOIDXHINT", "noidxhint")) hints.index_hints = false;
    if (has_word(parameters, "NOINDEX", "noindex")) {
        hints.use_indexes = hints.index_hints = false;
        // Returns before CLUSTER is looked at, so the cluster number keeps its default of 1.
        return hints;
    }
    // The checks on length and digits come before std::stoi, which therefore cannot throw: "2"
    // gives 2, while "2a" and "1234" leave the default.
    const std::string cluster = word_after(parameters, "CLUSTER", "cluster");
    // An index number has at most three digits; a longer one names no index.
    if (!cluster.empty() && cluster.size() <= 3 && std::all_of(cluster.begin(), cluster.end(), is_digit))
        hints.cluster = std::stoi(cluster);
    return hints;
}

std::optional<StorageHints> msql_storage_hints(const dbs_dd& dd) {
    const std::optional<std::string> parameters = qdb_read_storage_params(dd.name, dd.phys_compnr, kWholeTable);
    if (!parameters) return std::nullopt;
    return msql_parse_storage_hints(*parameters);
}

std::optional<std::string> msql_index_name(const dbs_dd& dd, const dbs_index& index) {
    const size_t dot = dd.phys_name.find('.');
    // The second test catches an owner followed by an empty table name.
    if (dot == std::string::npos || dot + 1 == dd.phys_name.size()) {
        dbs_internal_error(Condition::kIllegal, {std::string_view(dd.phys_name)});
        msql_mesg_begin();
        dbs_mesg_printf("\nTable name format <owner>.<table>");
        return std::nullopt;
    }
    // For "dbo.tabc100", index 1 without a name of its own becomes "Itabc100_1a"; one named "main"
    // becomes "Itabc100_main".
    const std::string own = index.has(kIndexNamed) ? std::string(index.custdef_name.c_str())
                                                   : formatted("%da", static_cast<int>(index.number));
    return "I" + dd.phys_name.substr(dot + 1) + "_" + own;
}

}  // namespace tarv::driver
