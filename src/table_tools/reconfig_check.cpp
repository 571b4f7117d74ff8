/*
 * Compares a table's current definition with its new one and decides whether the table can stay,
 * be altered in place or must be exported and imported. The comparison collects flags in a
 * ReconfigComparison, and the decision reads them from the most restrictive down.
 * qdm_reconfig_check joins the two: it resolves the company, compares, and after a failure may
 * compare again with domains ignored if the table turns out to have no rows. Failures return -1,
 * with the reason passed through qdm_errno, which also steers that second attempt.
 */
#include "table_tools/reconfig_check.h"

#include <algorithm>
#include <vector>

#include "db/dictionary/dictionary.h"
#include "env/log/log.h"

namespace tarv {
namespace {

constexpr std::string_view kRcdUtc = "rcd_utc";
constexpr size_t kMaxComparedKeyParts = 33;

/// The type classes of the comparison: every 4-byte integer counts as QDM_LONG, an enumeration as a byte.
ColumnType type_class(ColumnType type) {
    switch (type) {
        case QDM_LONG_U:
        case QDM_LONG_V:
        case QDM_BSET: return QDM_LONG;
        case QDM_ENUM: return QDM_CHAR;
        default: return type;
    }
}

// Expects types already reduced by type_class, and the range tests depend on the order of the
// ColumnType enumerators. A QDM_LONG widens to QDM_DOUBLE but not to QDM_FLOAT, whose 24-bit
// significand cannot hold every 32-bit integer.
bool widens(ColumnType from, ColumnType to) {
    switch (from) {
        case QDM_CHAR: return to >= QDM_SHORT && to <= QDM_DOUBLE;
        case QDM_SHORT: return to >= QDM_LONG && to <= QDM_DOUBLE;
        case QDM_LONG:
        case QDM_FLOAT: return to == QDM_DOUBLE;
        default: return false;
    }
}

// Leaves out the extra byte of a multi-language column, so that switching this property alone does
// not look like a change of length; compare_column reports it as a layout change.
size_t text_width(const qpd_column& column) {
    return column.element_size() - (column.multi_language() ? 1U : 0U);
}

/// The values of an enumeration or a set; empty for a domain without a value list.
std::vector<int32_t> value_list(const qpd_domain& domain) {
    std::vector<int32_t> values;
    // The guard is needed because the values come from the first language's elements.
    if (domain.languages.empty()) return values;
    for (const qpd_enum_element& element : domain.languages.front().elements) values.push_back(element.value);
    return values;
}

// True as soon as one of `characters` is missing from `list`; for empty `characters` it is false.
bool lacks_any_of(std::string_view list, std::string_view characters) {
    return std::ranges::any_of(characters, [list](char c) { return list.find(c) == std::string_view::npos; });
}

// A column that exists but is not stored counts as absent, so a column that stops being stored is
// treated as removed.
const qpd_column* stored_column(const qpd_table& table, std::string_view name) {
    const qpd_column* const column = qpd_find_column(table, name);
    return column && column->stored() ? column : nullptr;
}

// Holds one comparison of two definitions, which must outlive it along with the result. Flags in
// the result are raised and not lowered here, so the caller passes in a fresh one. After -1 the
// result may be partly filled.
class Comparison {
public:
    Comparison(const qpd_table& current, const qpd_table& next, bool ignore_domains, ReconfigComparison& result)
        : current_(current), next_(next), ignore_domains_(ignore_domains), result_(result) {}

    int compare() {
        if (compare_columns() != 0) return -1;
        compare_indexes();
        return 0;
    }

private:
    int compare_columns() {
        // The first pass finds removed columns; the second finds added ones and compares those
        // that both definitions store.
        for (const qpd_column* column : current_.stored_columns) {
            if (!stored_column(next_, column->name_proper())) note_added_or_removed(*column);
        }
        for (const qpd_column* column : next_.stored_columns) {
            if (const qpd_column* old = stored_column(current_, column->name_proper())) {
                if (compare_column(*old, *column) != 0) return -1;
                continue;
            }
            if (!default_fits(*column)) return -1;
            note_added_or_removed(*column);
        }
        if (changed_columns_ > 0) {
            result_.physical = true;
            // True when each added or removed column is rcd_utc; qdm_reconfig_decide then lets a
            // mirrored table be altered.
            result_.rcd_utc_only = changed_columns_ == changed_rcd_utc_;
        }
        return 0;
    }

    void note_added_or_removed(const qpd_column& column) {
        result_.layout = true;
        ++changed_columns_;
        if (column.name_proper() == kRcdUtc) ++changed_rcd_utc_;
    }

    /// The new definition's default value of the column must pass its domain.
    bool default_fits(const qpd_column& column) {
        if (ignore_domains_ || c_mlv_check(column, next_.default_row)) return true;
        // qdm_reconfig_check looks for exactly this error before it asks whether the table is
        // empty.
        qdm_errno = E_QDM_OUT_OF_RANGE;
        return false;
    }

    int compare_column(const qpd_column& c, const qpd_column& n) {
        bool layout = false;
        bool domain = false;
        bool incompatible = false;
        if (!ignore_domains_ && n.has(kColumnMandatory) && !c.has(kColumnMandatory)) domain = true;
        // A column that gains elements needs a valid default, just like an added column; one that
        // loses elements does not.
        if (n.dept > c.dept && !default_fits(n)) return -1;
        if (n.dept != c.dept || n.multi_language() != c.multi_language()) layout = true;
        if (c.domain != n.domain && c.domain && n.domain) compare_domains(c, n, layout, domain, incompatible);
        // Covers a column that merely moved or changed size without a finding of its own, for
        // instance because an earlier column grew.
        if (!layout && !domain && !incompatible && (c.offset != n.offset || c.size != n.size)) result_.physical = true;
        result_.layout |= layout;
        result_.domain |= domain;
        result_.incompatible |= incompatible;
        return 0;
    }

    // Raises the flags for one column and never clears them. The value list test at the end reads
    // `incompatible`, so it has to stay behind the type and string tests.
    void compare_domains(const qpd_column& c, const qpd_column& n, bool& layout, bool& domain, bool& incompatible) {
        const qpd_domain& old_domain = *c.domain;
        const qpd_domain& new_domain = *n.domain;
        const ColumnType from = type_class(c.type);
        const ColumnType to = type_class(n.type);
        const bool old_string = is_string_type(c.type);
        const bool new_string = is_string_type(n.type);
        bool to_value_list = false;
        if (from != to) {
            layout = true;
            // QDM_SHORT to QDM_LONG changes only the layout, while QDM_LONG to QDM_SHORT is
            // incompatible as well. QDM_ENUM and QDM_CHAR share a class and do not get here.
            if (!widens(from, to) && !(old_string && new_string)) incompatible = true;
            // Set only when a 4-byte integer or a float becomes a double; the string and raw
            // branches below are then skipped.
            to_value_list = (from == QDM_LONG || from == QDM_FLOAT) && to == QDM_DOUBLE;
        }
        if (!to_value_list && new_string && old_string) {
            const bool lengths_differ = text_width(c) != text_width(n);
            // A convert or adjust setting that the new domain introduces or changes is
            // incompatible, while dropping one is not. With 'c' or 'r' a new length also moves the
            // text: "ab" right-aligned is "  ab" in four bytes but "    ab" in six.
            if ((new_domain.convert != 0 && new_domain.convert != old_domain.convert) ||
                (new_domain.adjust != 0 && new_domain.adjust != old_domain.adjust) ||
                (lengths_differ && (new_domain.adjust == 'c' || new_domain.adjust == 'r')))
                incompatible = true;
            if (lengths_differ) layout = true;
            // With lechar going from "abc" to "ab" the domain flag is raised, and from "ab" to
            // "abc" it is not. For ilchar it is the other way round: a character added in the new
            // domain raises it.
            if (!ignore_domains_ && (lacks_any_of(new_domain.lechar, old_domain.lechar) ||
                                     (!new_domain.ilchar.empty() && old_domain.ilchar.empty()) ||
                                     lacks_any_of(old_domain.ilchar, new_domain.ilchar)))
                domain = true;
        } else if (!to_value_list && new_string) {
            if (new_domain.convert != 0 || new_domain.adjust != 0) incompatible = true;
            if (!ignore_domains_ && (!new_domain.lechar.empty() || !new_domain.ilchar.empty())) domain = true;
        } else if (!to_value_list && c.type == QDM_RAW && n.type == QDM_RAW && text_width(c) != text_width(n)) {
            layout = true;
        }
        const std::vector<int32_t> new_values = value_list(new_domain);
        if (!ignore_domains_ && !new_values.empty()) {
            const std::vector<int32_t> old_values = value_list(old_domain);
            // Compares values in order, so going from 1, 2 to 1, 2, 3 or to 2, 1 raises the flag.
            if (old_values.empty() || incompatible || old_values != new_values) domain = true;
        }
    }

    void compare_indexes() {
        const auto same_parts = [](const qpd_index& a, const qpd_index& b) {
            // Relies on the caller having found both part counts equal, since only the size of `a`
            // bounds the loop.
            const size_t compared = std::min(a.parts.size(), kMaxComparedKeyParts);
            for (size_t i = 0; i < compared; ++i) {
                if (a.parts[i]->name.view() != b.parts[i]->name.view()) return false;
            }
            return true;
        };
        const auto same = [&](const qpd_index& a, const qpd_index& b) {
            // The parts of an index that is inactive in both definitions do not matter.
            return a.parts.size() == b.parts.size() && a.active == b.active && a.dupl == b.dupl &&
                   (a.active == 0 || same_parts(a, b));
        };
        // The lists are compared position by position, so a reordered index counts as a change, as
        // does a different number of indexes.
        if (std::ranges::equal(current_.indexes, next_.indexes, same)) return;
        result_.index = true;
        result_.physical = true;
    }

    const qpd_table& current_;
    const qpd_table& next_;
    bool ignore_domains_;
    ReconfigComparison& result_;
    int changed_columns_ = 0;
    int changed_rcd_utc_ = 0;
};

// For the first attempt only; qdm_reconfig_check repeats a failed comparison without the QuietLog.
int compare_quietly(std::string_view table, bool ignore_domains, ReconfigComparison& result) {
    const QuietLog quiet;
    return qdm_reconfig_compare(table, ignore_domains, result);
}

/// After a comparison that failed: whether the domains may be ignored because the table has no rows. -1 when the
/// transaction's state forbids going on.
int empty_table_ignores_domains(dbc_table_handle& handle, Compnr compnr, bool& ignore_domains) {
    const int32_t trans_id = handle.transaction->trans_id;
    int32_t state_error = 0;
    if (c_exec_flags(D_NOTACTIVE, trans_id) != 0) {
        state_error = qdm_errno;
        // These two states do not prevent counting the rows; any other error ends the check.
        if (state_error != E_QDM_IN_TRANSACTION && state_error != E_QDM_NOT_UPDATED) return -1;
    }
    int32_t rows = 0;
    if (qdm_logged_on() && c_check_compnr(handle, T_NRROWS, rows, compnr) == 0) {
        if (rows == 0) ignore_domains = true;
    } else if (qdm_errno == E_QDM_NO_TABLE) {
        // A table that does not exist has no rows to violate a domain.
        ignore_domains = true;
    }
    // Clears what the state query or the count left behind, since neither is the caller's error.
    qdm_errno = 0;
    // Ends the transaction used for counting, but leaves alone one that was already open on entry.
    if (state_error != E_QDM_IN_TRANSACTION) c_exec_flags(D_ABORT, trans_id);
    return 0;
}

}  // namespace

int qdm_compare_definitions(const qpd_table& current, const qpd_table& next, bool ignore_domains,
                            ReconfigComparison& result) {
    return Comparison(current, next, ignore_domains, result).compare();
}

int qdm_reconfig_compare(std::string_view table, bool ignore_domains, ReconfigComparison& result) {
    // The lambda bounds the scope of both guards: the new dictionary version applies to this
    // lookup alone, and a missing new definition leaves qdm_errno as it was.
    const qpd_table* const next = [table] {
        const KeepQdmErrno keep;
        const ScopedDictionaryVersion version(DictionaryVersion::kNew);
        return qpd_get_table(table);
    }();
    // Without a ".new" file the new definition is the current one.
    const qpd_table* const current = qpd_get_table(table);
    if (!current) return qdm_fail(E_QDM_NO_DD);
    return qdm_compare_definitions(*current, next ? *next : *current, ignore_domains, result);
}

int qdm_reconfig_check(dbc_table_handle& handle, Compnr compnr, bool ignore_domains, AlterTableMode mode) {
    if (!qdm_logged_on()) return qdm_fail(E_QDM_NOT_LOGGED_ON);
    if (compnr == kNoCompnr) compnr = handle.compnr;
    if (compnr >= 1000) return qdm_fail(E_QDM_BAD_COMPNR);
    dbc_cursor* const cursor = c_company_cursor(handle, compnr);
    if (!cursor) return -1;
    // A mere check does not need the right to alter the table.
    if (mode != kAlterCheck && qdm_table_action_allowed(*cursor, T_ALTER) != 0) return -1;

    const std::string_view table = handle.table->name.view();
    ReconfigComparison comparison;
    if (compare_quietly(table, ignore_domains, comparison) != 0) {
        // Other errors skip the row count and go straight to the repeated comparison.
        if (qdm_errno == E_QDM_OUT_OF_RANGE && empty_table_ignores_domains(handle, compnr, ignore_domains) != 0)
            return -1;
        // Discards flags that the failed attempt had already raised.
        comparison = {};
        if (qdm_reconfig_compare(table, ignore_domains, comparison) != 0) return -1;
    }
    return qdm_reconfig_decide(*cursor, comparison, mode);
}

// The order of the tests matters: domain or incompatible findings outrank a layout change, which
// outranks an index change, and purely physical differences come last.
int qdm_reconfig_decide(dbc_cursor& cursor, const ReconfigComparison& comparison, AlterTableMode mode) {
    if (comparison.domain || comparison.incompatible) return kReconfigExportImport;
    const std::string_view table = cursor.table().name.view();
    if (comparison.layout) {
        // A layout change is altered in place only for a table with a single cursor.
        if (cursor.state->cursors.size() > 1) return kReconfigExportImport;
        if (qdm_has_mirror_server(table, cursor.state->phys_compnr) && !comparison.rcd_utc_only)
            return kReconfigExportImport;
        return qdm_alter_table_verdict(cursor, mode);
    }
    // A check answers without consulting qdm_alter_table; other modes perform the call.
    if (comparison.index) return mode == kAlterCheck ? kReconfigInPlace : qdm_alter_table_verdict(cursor, mode);
    if (mode == kAlterCheck) return comparison.physical ? kReconfigInPlace : kReconfigNotRequired;
    // Nothing needs altering at this point, but the servers are still told to drop what they hold
    // of the table.
    if (qdm_reconfig_refresh(table, cursor.state->transaction->trans_id) != 0) return -1;
    return kReconfigNotRequired;
}

int qdm_alter_table_verdict(dbc_cursor& cursor, AlterTableMode mode) {
    for (dbc_cursor& copy : cursor.state->cursors) {
        // Stops at the first nonzero answer and returns it, so later cursors are not asked; 0
        // means that each of them answered 0.
        if (const int answer = qdm_alter_table(copy, mode); answer != 0) return answer;
    }
    return 0;
}

int qdm_reconfig_refresh(std::string_view table, int32_t trans_id) {
    return qdm_tell_servers(kSystemInvalidateTable, table, trans_id);
}

bool qdm_has_mirror_server(std::string_view table, Compnr phys_compnr) {
    const DbResult<tabledef> slots = qpd_get_tabledef(table, phys_compnr);
    if (!slots) return false;
    // The empty test guards front(). Two slots led by non-audit entries make a mirror, while one
    // such slot beside an audit slot counts as 1 and does not.
    const auto holds_rows = [](tabledef_slot slot) { return !slot.empty() && !slot.front()->is_audit(); };
    return std::ranges::count_if(*slots, holds_rows) > 1;
}

}  // namespace tarv
