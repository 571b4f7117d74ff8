/*
 * Decides whether an UPDATE or DELETE may be left to the driver, checks its new values, and runs
 * it on each copy of the table. The checks of references and values only read the statement. The
 * run first makes sure that the mirrors hold all the tables involved, then takes the table's own
 * driver and each mirror in turn through the same steps. A failure anywhere ends the work with
 * false or -1, and the later copies are not touched.
 */
#include "db/classic/update_delete.h"

#include <algorithm>
#include <limits>

#include "db/classic/eval/view_rows.h"
#include "db/classic/eval/view_sessions.h"
#include "db/classic/plan/drivers.h"
#include "db/classic/sql_id.h"
#include "db/client/client.h"
#include "db/common/errors.h"
#include "env/users/user_record.h"

namespace tarv::classic {
namespace {

constexpr double kLargestFloat = 9.999999999999e31;

bool is_checked(ReferenceMode mode) {
    return mode.kind() != ReferenceMode::kNotChecked && !mode.switched_off();
}

bool check_delete(const qpd_table& table) {
    const auto guards_deletes = [](const qpd_ref_to& reference) {
        return is_checked(reference.flag) && reference.flag.on_delete() != ReferenceAction::kUnchecked;
    };
    // References that are not checked, are switched off, or leave deletes unchecked do not stand
    // in the way. One that does is enough to refuse the statement.
    if (std::ranges::any_of(table.to_refs, guards_deletes)) {
        qp_error("Deletes on referenced tables are not supported yet.");
        return false;
    }
    if (std::ranges::any_of(table.from_refs, is_checked, &qpd_ref_from::flag)) {
        qp_error("Deletes of foreign keys are not supported yet.");
        return false;
    }
    return true;
}

bool is_foreign_key(const qpd_table& table, const qpd_column& column) {
    return std::ranges::any_of(table.from_refs, [&](const qpd_ref_from& reference) {
        return is_checked(reference.flag) && qpd_column_in_list({&reference.column, 1}, column);
    });
}

bool check_update(const qp_select& statement) {
    for (const auto& [use, value] : statement.set_list) {
        const qpd_table& table = use->table.dd;
        // The primary key is refused whatever the settings are, while foreign keys matter only if
        // this client checks references at all.
        if (qpd_column_in_list(qpd_index_parts(table, kPrimaryIndex), *use->column)) {
            qp_error("Updates on primary key are not allowed.");
            return false;
        }
        if (c_checks_references() && is_foreign_key(table, *use->column)) {
            qp_error("Updates on foreign keys are not supported yet.");
            return false;
        }
    }
    return true;
}

bool refuse(const qpd_column& column, const char* fault) {
    // The error number goes first, then the text that belongs to it. The result is false
    // throughout, so that callers can return the call itself.
    qp_set_errno(E_QDM_OUT_OF_RANGE);
    qp_add_errtext("Value too %s for column %s", fault, column.name.c_str());
    return false;
}

template <class Number>
constexpr std::pair<double, double> kRangeOf = {std::numeric_limits<Number>::lowest(),
                                                std::numeric_limits<Number>::max()};

std::pair<double, double> range_of(ColumnType type) {
    switch (storage_type(type)) {
        // A QDM_CHAR number starts at 0 and not at -128, so -1 is too small for it and 127 is the
        // largest that fits.
        case QDM_CHAR: return {0, kRangeOf<int8_t>.second};
        case QDM_SHORT: return kRangeOf<int16_t>;
        case QDM_LONG: return kRangeOf<int32_t>;
        case QDM_FLOAT: return {-kLargestFloat, kLargestFloat};
        default: return kRangeOf<double>;
    }
}

bool store_number(const qpd_column& column, double number, Row row) {
    const auto [lowest, highest] = range_of(column.type);
    // The bounds are compared before the fraction is dropped: 32767.5 is too large for a short,
    // though its whole part would fit.
    if (number > highest) return refuse(column, "large");
    if (number < lowest) return refuse(column, "small");
    if (is_real_type(column.type)) {
        put_real(column.type, column.place(row), number);
    } else {
        put_integer(column.type, column.place(row), qp_truncate(number));
    }
    return true;
}

bool store_text(const qpd_column& column, std::string_view text, Row row) {
    const auto length = static_cast<size_t>(column.domain->clen);
    // Longer text is refused and not cut off. Text of exactly the domain's length passes, and this
    // test keeps the write below within the column.
    if (text.size() > length) return refuse(column, "large");
    put_text(column.place(row).first(length), text);
    return true;
}

/// A value that only the driver can compute is not checked.
bool check_value(const qpd_table& table, const qpd_column& column, const qp_operand& operand) {
    // A host variable is checked by the value it has now, so the check holds for this execution
    // and not for a later one with other values.
    const qp_value value = operand.type == QpCode::kHostvar ? operand.as<qpc_hostvar>().value.value() : operand.value;
    const bool is_number = value.is_number() && number_size(column.type) != 0;
    // Goes on only with a number for a numeric column or a string for a string column. Other
    // pairs, such as a number for a string column, pass without a check.
    if (!is_number && !(value.kind == QpCode::kString && is_string_type(column.type))) return true;

    // The domain check reads the column from a row, so the value is put into a copy of the default
    // row. The copy is dropped afterwards, and the statement keeps its value as it was.
    std::vector<char> row(table.default_row.begin(), table.default_row.end());
    if (!(is_number ? store_number(column, get_dbl_value(value).value, row) : store_text(column, value.text, row))) {
        return false;
    }
    if (c_mlv_check(column, row)) return true;
    qp_set_errno(E_QDM_OUT_OF_RANGE);
    qp_add_errtext("Value not in range");
    return false;
}

/// Notes that the view's session has work to commit, and that what the table's cursors have read ahead is out of date.
bool note_change(const db_view& view) {
    dbc_transaction& transaction = *view.remote.session->transaction;
    const qp_table& table = *view.tables.front();
    // A table with a company of its own uses that one; otherwise the query's company applies. The
    // wrong one would mark another table's cursors as out of date.
    const Compnr compnr = table.company != kNoCompnr ? table.company : view.query.compnr;
    dbc_session_table* changed = c_session_table(transaction, view.remote.driver->slot, {&table.dd, compnr});
    if (!changed) return false;
    c_mark_modified(*changed);
    return c_break_table_statements(*changed) == 0;
}

bool change_copy(db_view& view, const qp_driver& driver) {
    // The order matters: note_change reads the session and driver from the view's remote side, and
    // the change is sent only once the cursors of the table have been dealt with.
    return qc_dbv_view_entry_for(view, driver) && note_change(view) && qpc_send_update_view(view);
}

/// Nothing after a query error.
std::optional<Drivers> mirrors_of(const db_view& view) {
    const TableMirrors changed = qp_table_mirrors(*view.tables.front());
    const auto is_on_them = [&](const qp_table* table) {
        // The test needs both sets in the same sort order. Each table of the view must be mirrored
        // for all companies on every driver that mirrors the changed table for some company.
        return std::ranges::includes(qp_table_mirrors(*table).of_all_companies, changed.of_some_company);
    };
    if (changed.of_some_company.empty() || std::ranges::all_of(view.tables, is_on_them)) return changed.of_some_company;
    qp_set_errno(E_QDM_ILLEGAL_STATE);
    qp_error("UPDATE/DELETE statements over more than one database are not supported.");
    return std::nullopt;
}

}  // namespace

int qpc_check_update_delete(const qp_select& statement) {
    // The table that loses rows is the last of the statement's tables.
    if (statement.has(kDeleteStatement) && !check_delete(statement.tables.back()->dd)) return -1;
    if (statement.has(kUpdateStatement) && !check_update(statement)) return -1;
    return 0;
}

bool qpc_convert_set_values(const qp_select& statement) {
    // With domaincheck at 0 the values are not looked at, and the result is true.
    return user_record().domaincheck == 0 || std::ranges::all_of(statement.set_list, [](const qpc_set_entry& entry) {
               return check_value(entry.column->table.dd, *entry.column->column, *entry.value);
           });
}

bool qpc_change_all_copies(db_view& view) {
    const std::optional<Drivers> mirrors = mirrors_of(view);
    // The mirrors are known before the first change is sent, so a missing table is found while
    // nothing has changed. The first copy that fails ends the run.
    return mirrors && change_copy(view, *view.tables.front()->driver) &&
           std::ranges::all_of(*mirrors, [&](const qp_driver* mirror) { return change_copy(view, *mirror); });
}

}  // namespace tarv::classic
