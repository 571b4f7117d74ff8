// Table handles. Opening one asks nothing of a driver: the first command in a company opens a cursor there.
// `c_close_cursor_list` closes a handle.
#pragma once

#include <span>
#include <string_view>

#include "db/client/records.h"

namespace tarv {

/// A handle that works on the caller's row of the table's `int_len`; given none, it has one of its own. `compnr` is
/// the default company, or kNoCompnr. Null with the reason.
dbc_table_handle* qdm_open(std::string_view table, Compnr compnr, Row row, int32_t trans_id);
/// A handle that works on the caller's variables. Columns without one keep their defaults, or what was last read.
dbc_table_handle* qdm_open(std::string_view table, Compnr compnr, std::span<const FieldDescription> fields,
                           int32_t trans_id);

/// Sets the default company; -1 for a number that is too high.
int c_set_handle_compnr(dbc_table_handle& handle, Compnr compnr);

/// The handle's cursor for a command in a company, which is the default one for kNoCompnr. Null with the reason;
/// `command` is for the message.
dbc_cursor* c_command_cursor(dbc_table_handle& handle, Compnr compnr, const char* command);
/// Opens the company's cursor if need be; kNoCompnr with the reason.
Compnr c_physical_compnr(dbc_table_handle& handle, Compnr compnr);

// Between the bound fields, if there are any, and the handle's row.
void c_fields_to_row(dbc_table_handle& handle);
void c_row_to_fields(const dbc_table_handle& handle);

/// The company of the handle's current row: its _compnr, bound or not.
Compnr c_handle_compnr(dbc_table_handle& handle);
void c_set_handle_row_compnr(dbc_table_handle& handle, Compnr compnr);

inline const char* c_handle_table_name(const dbc_table_handle* handle) {
    return handle ? handle->table->name.c_str() : "<Unknown table name>";
}

inline Compnr c_handle_default_compnr(const dbc_table_handle* handle) {
    return handle ? handle->compnr : kNoCompnr;
}

}  // namespace tarv
