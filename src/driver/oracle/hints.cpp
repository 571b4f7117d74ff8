/*
 * Builds the optimiser hints that go into Oracle statements, and the wait clause for locking
 * selects. Simple cursors go through ora_cursor_hints, which hints the index chosen for the
 * request or falls back on the first-rows mode. Queries and subqueries share ora_plan_hints, which
 * returns bare words that their callers wrap in a comment. The settings can switch off every hint
 * comment, but not the wait clause.
 */
#include "driver/oracle/hints.h"

#include <vector>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/server_property.h"
#include "driver/framework/dictionary/dictionary.h"
#include "driver/framework/sql/index_choice.h"
#include "driver/oracle/settings.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

bool hints_off() {
    return ora_resources().ora_hint_no_hints != 0;
}

// Mode 0 gives nothing and 1 the plain keyword; any other value adds the array size, so a size of
// 50 gives "FIRST_ROWS(50)".
std::string first_rows_text() {
    const int32_t mode = ora_resources().first_rows_hint;
    if (mode == 0) return {};
    if (mode == 1) return "FIRST_ROWS";
    return formatted("%s(%d)", "FIRST_ROWS", dbs_properties().default_array_size);
}

// Oracle reads a comment as hints only when the plus sign directly follows its opening, so no
// blank may come between them.
std::string comment(const std::string& words) {
    return formatted("%s %s %s", "/*+", words.c_str(), "*/");
}

// The status serves this trace alone: each kind of hint sets its own bit, and the sum is printed
// in octal. A locking select with a hint has 0x08 and 0x01, shown as 011.
void trace(uint32_t status, const qdb_hints& hints) {
    if (status == 0) return;
    dbs_log_trace("\nOracle hints: (stat %#o)", status);
    dbs_log_trace("\n\tkeyword  : '%s'", hints.leading.c_str());
    dbs_log_trace("\n\ttrailing : '%s'", hints.trailing.c_str());
}

}  // namespace

// The owner is dropped: table "app.orders" with index number 3 gives "orders$idx3", and an index
// named "bydate" gives "orders$bydate".
std::optional<std::string> ora_index_name(const dbs_dd& dd, const dbs_index& index) {
    const size_t dot = dd.phys_name.find('.');
    if (dot == std::string::npos) {
        dbs_begin_internal_error(Condition::kIllegal, {std::string_view(dd.phys_name)});
        dbs_mesg_printf("\nTable name should be in <owner>.<table> format.");
        return std::nullopt;
    }
    const std::string table = dd.phys_name.substr(dot + 1);
    if (index.has(kIndexNamed)) return formatted("%s$%s", table.c_str(), index.custdef_name.c_str());
    return formatted("%s$idx%d", table.c_str(), index.number);
}

// Gives for example "index(a orders$idx3)". Oracle matches the hint by table alias, so the
// statement has to call the table "a", or the hint has no effect.
std::optional<std::string> ora_index_hint(const dbs_dd& dd, const dbs_index& index) {
    const std::optional<std::string> name = ora_index_name(dd, index);
    if (!name) return std::nullopt;
    return formatted("%s(%s %s)", "index", "a", name->c_str());
}

// An empty result means a statement without hints and is no failure; nullopt stops the cursor.
std::optional<qdb_hints> ora_cursor_hints(const dbs_sql_request& request) {
    dbs_log_trace("\nGenerating oracle hints");
    qdb_hints hints;
    uint32_t status = 0;
    const bool complex = request.query != nullptr;
    switch (request.kind) {
        case StatementKind::kSelect: {
            if (request.select_flags & kSelectForUpdate) {
                // Comes before the test for switched-off hints, because this clause changes how
                // the statement behaves on a locked row. A timeout of 30 gives "WAIT 30"; zero or
                // less gives "NOWAIT".
                const int32_t timeout = ora_settings().timeouts[0];
                hints.trailing = timeout > 0 ? formatted("WAIT %d", timeout) : "NOWAIT";
                status |= 0x08;
            }
            // Leaves the switch, not the function, so a wait clause set above is still traced and
            // returned.
            if (hints_off() || complex) break;
            std::string words;
            // An index hint takes the place of the first-rows hint; the two are not combined here.
            if (const dbs_index* index = qdb_request_index(request)) {
                const std::optional<std::string> hint = ora_index_hint(*request.dd, *index);
                if (!hint) return std::nullopt;
                words = " " + *hint;
            } else {
                words = first_rows_text();
            }
            // Empty when no index was found and first_rows_hint is 0; no comment is written then.
            if (!words.empty()) {
                hints.leading = comment(words);
                status |= 0x01;
            }
            break;
        }
        case StatementKind::kInsert:
            // The configured words go into the comment as they stand.
            if (!hints_off() && !ora_resources().ora_insert_hint.empty()) {
                hints.leading = comment(ora_resources().ora_insert_hint);
                status |= 0x40;
            }
            break;
        case StatementKind::kUpdate:
        case StatementKind::kDelete:
            // There is no first-rows fallback here: without a chosen index the statement goes
            // unhinted.
            if (hints_off() || complex) break;
            if (const dbs_index* index = qdb_request_index(request)) {
                const std::optional<std::string> hint = ora_index_hint(*request.dd, *index);
                if (!hint) return std::nullopt;
                hints.leading = comment(*hint);
                status |= request.kind == StatementKind::kUpdate ? 0x10 : 0x20;
            }
            break;
    }
    trace(status, hints);
    return hints;
}

// Each part brings its own leading blank, so parts can be joined in any combination, and an empty
// result means that none applied. Callers rely on that to leave out the comment.
std::string ora_plan_hints(const qps_select& select, const qps_hints& hints) {
    static_cast<void>(select);
    std::string words;
    if (hints.text) words += formatted(" %s ", hints.text->c_str());
    if (hints.row_mode == HintRowMode::kFirstRows) {
        if (const std::string first = first_rows_text(); !first.empty()) words += " " + first;
    } else if (hints.row_mode == HintRowMode::kAllRows) {
        words += " ALL_ROWS";
    }
    if (hints.ordered) words += " ORDERED";
    for (const qp_index_hint<qps_table*>& hint : hints.index_hints) {
        // A hint whose table is unresolved or has no dictionary entry is passed over, since its
        // index names could not be formed.
        if (!hint.table || !hint.table->dd) continue;
        const char* kind = hint.direction == HintDirection::kAscending    ? "INDEX_ASC"
                           : hint.direction == HintDirection::kDescending ? "INDEX_DESC"
                                                                          : "INDEX";
        words += formatted(" %s(%s", kind, hint.table->alias.c_str());
        // Numbers without an index in the dictionary are left out and the rest stay: 1 and 2 on
        // alias b give "INDEX(b orders$idx1 orders$idx2)".
        for (const uint8_t number : hint.indexes) {
            const dbs_index* index = dbs_dd_find_index(*hint.table->dd, number);
            const std::optional<std::string> name = index ? ora_index_name(*hint.table->dd, *index) : std::nullopt;
            if (name) words += formatted(" %s", name->c_str());
        }
        words += ")";
    }
    return words;
}

qdb_hints ora_query_hints_text(const qps_select& select, const qps_hints& hints) {
    qdb_hints result;
    if (hints_off() || hints.no_hints) return result;
    // A main query without an optimiser mode of its own is written for its first rows; a subquery is not.
    qps_hints moded = hints;
    // Set on the copy, so the caller's hints stay unchanged. A mode that the query did choose,
    // such as all rows, is kept.
    if (!moded.row_mode) moded.row_mode = HintRowMode::kFirstRows;
    const std::string words = ora_plan_hints(select, moded);
    // The words already begin with a blank, so they are wrapped without the extra ones that
    // comment() adds.
    if (!words.empty()) result.leading = formatted("%s%s%s", "/*+", words.c_str(), "*/");
    return result;
}

qdb_hints ora_subquery_hints(const qps_select& select) {
    // A subquery without hints gets none, so the first-rows default of the main query is not
    // applied to it.
    if (hints_off() || !select.hints) return {};
    dbs_log_trace("\nGenerating oracle subquery hints");
    const std::string words = ora_plan_hints(select, *select.hints);
    if (words.empty()) return {};
    qdb_hints result;
    result.leading = comment(words);
    dbs_log_trace("\nOracle subq hints: '%s'", result.leading.c_str());
    return result;
}

}  // namespace tarv::driver
