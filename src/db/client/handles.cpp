/*
 * Opens table handles and moves data between a handle's row and its bound fields. Both `qdm_open`
 * forms meet in `open_handle`, which builds the handle apart and hangs it in its transaction's
 * list after `fill_handle` has succeeded, so that a failed open leaves no handle behind. The
 * commands then come through `c_command_cursor`, which settles the company and gets the cursor for
 * it. A company number lives in the row and perhaps in a bound field too, and the last two
 * functions keep these in step.
 */
#include "db/client/handles.h"

#include "db/client/client.h"
#include "db/client/cursors.h"
#include "db/client/failures.h"
#include "db/client/state.h"
#include "db/client/transactions.h"
#include "db/common/debug.h"
#include "db/dictionary/dictionary.h"

namespace tarv {
namespace {

DbStatus fill_handle(dbc_table_handle& handle, std::string_view table, Row row,
                     std::span<const FieldDescription> fields, int32_t trans_id) {
    if (table.empty()) return c_failure(E_QDM_ILLEGAL_STATE, "No table-name", "No table-name specified");
    handle.table = qpd_get_table(table);
    if (!handle.table) return c_failure(E_QDM_NO_DD, "No DD", "No DD found for %s", std::string(table).c_str());
    const DbResult<dbc_transaction*> transaction = c_started_transaction(trans_id);
    if (!transaction) return transaction.status();
    handle.transaction = *transaction;

    // Without a row of the caller's, as when fields are bound, the handle works in `own_row`,
    // which starts as the table's default row.
    if (row.empty()) row = handle.own_row = as_text(handle.table->default_row);
    // The row must hold at least `int_len` bytes; a longer one will do.
    if (row.size() < handle.table->int_len) return DbFailure{E_QDM_BAD_ADDRESS};
    handle.row = row;
    for (const FieldDescription& description : fields) {
        const DbStatus made = c_make_field_desc(handle.fields.emplace_back(), *handle.table, description);
        if (!made) return made;
    }
    return {};
}

dbc_table_handle* open_handle(std::string_view table, Compnr compnr, Row row, std::span<const FieldDescription> fields,
                              int32_t trans_id) {
    auto handle = std::make_unique<dbc_table_handle>();
    if (const DbStatus filled = fill_handle(*handle, table, row, fields, trans_id); !filled) {
        qdm_errno = filled.error();
        return nullptr;
    }
    // The number is stored unchecked: `c_command_cursor` judges it when a command falls back on
    // it.
    handle->compnr = compnr;
    qdm_trace(kQdmDebugCursors, "qdm_open       on %8s company %03d (cursor %p)\n", handle->table->name.c_str(), compnr,
              static_cast<void*>(handle.get()));
    dbc_transaction& transaction = *handle->transaction;
    // The transaction's list takes ownership, newest first, and the caller gets a bare pointer.
    return push_front(transaction.handles, std::move(handle)).get();
}

// Finds the bound field by place and not by name: the company's column lies in the trailer, which
// is counted from `real_len`. Null when the program did not bind it.
const dbc_field_desc* company_field(const dbc_table_handle& handle) {
    const auto field = std::ranges::find(handle.fields, handle.table->real_len + kTrailerCompnrOffset,
                                         [](const dbc_field_desc& bound) { return bound.column->offset; });
    return field != handle.fields.end() ? &*field : nullptr;
}

}  // namespace

dbc_table_handle* qdm_open(std::string_view table, Compnr compnr, Row row, int32_t trans_id) {
    return open_handle(table, compnr, row, {}, trans_id);
}

dbc_table_handle* qdm_open(std::string_view table, Compnr compnr, std::span<const FieldDescription> fields,
                           int32_t trans_id) {
    return open_handle(table, compnr, {}, fields, trans_id);
}

// A refused number leaves the old default in place, and `qdm_errno` as it was.
int c_set_handle_compnr(dbc_table_handle& handle, Compnr compnr) {
    if (compnr > kMaxCompnr) return -1;
    handle.compnr = compnr;
    return 0;
}

DbResult<dbc_cursor*> c_command_cursor(dbc_table_handle& handle, Compnr compnr, const char* command) {
    // The default is filled in before the check, so that a bad default is refused just as a bad
    // argument is.
    if (compnr == kNoCompnr) compnr = handle.compnr;
    if (!is_valid_compnr(compnr)) {
        return c_failure(E_QDM_BAD_COMPNR, "No Compnr", "Unknown compnr %d for %s on '%s'.", compnr, command,
                         handle.table->name.c_str());
    }
    dbc_cursor* const cursor = c_company_cursor(handle, compnr);
    if (!cursor) return qdm_failure();
    return cursor;
}

Compnr c_physical_compnr(dbc_table_handle& handle, Compnr compnr) {
    const dbc_cursor* const cursor = c_company_cursor(handle, compnr);
    return cursor ? cursor->state->phys_compnr : kNoCompnr;
}

void c_copy_fields_to_row(dbc_table_handle& handle) {
    for (const dbc_field_desc& field : handle.fields) c_field_to_row(field, handle.row);
}

void c_copy_row_to_fields(const dbc_table_handle& handle) {
    for (const dbc_field_desc& field : handle.fields) c_row_to_field(field, handle.row);
}

// The program may have changed its bound field since the row was last filled, so that field goes
// into the row before the row is read. The other bound fields are left alone.
Compnr c_handle_compnr(dbc_table_handle& handle) {
    if (const dbc_field_desc* const field = company_field(handle)) c_field_to_row(*field, handle.row);
    return c_row_compnr(*handle.table, handle.row);
}

void c_set_handle_row_compnr(dbc_table_handle& handle, Compnr compnr) {
    // The row is written first, because the bound field is then filled from it.
    c_set_row_compnr(*handle.table, handle.row, compnr);
    if (handle.fields.empty()) return;
    if (const dbc_field_desc* const field = company_field(handle)) c_row_to_field(*field, handle.row);
}

}  // namespace tarv
