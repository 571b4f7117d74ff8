// Table handles. Opening one asks nothing of a driver: the first command in a company opens a cursor there.
// `c_close_cursor_list` closes a handle.
#pragma once

#include <span>
#include <string_view>

#include "db/client/client.h"
#include "db/client/records.h"
#include "db/common/result.h"

namespace tarv {

/// The handle's cursor for a command in a company, which is the default one for kNoCompnr; `command` is for the
/// message.
DbResult<dbc_cursor*> c_command_cursor(dbc_table_handle& handle, Compnr compnr, const char* command);
/// Opens the company's cursor if need be; kNoCompnr with the reason.
Compnr c_physical_compnr(dbc_table_handle& handle, Compnr compnr);

// Between the bound fields and the handle's row. Most handles have none, and each row command asks, so that the test
// for them costs no call.
void c_copy_fields_to_row(dbc_table_handle& handle);
void c_copy_row_to_fields(const dbc_table_handle& handle);
inline void c_fields_to_row(dbc_table_handle& handle) {
    if (!handle.fields.empty()) c_copy_fields_to_row(handle);
}
inline void c_row_to_fields(const dbc_table_handle& handle) {
    if (!handle.fields.empty()) c_copy_row_to_fields(handle);
}

/// The company of the handle's current row: its _compnr, bound or not.
Compnr c_handle_compnr(dbc_table_handle& handle);
void c_set_handle_row_compnr(dbc_table_handle& handle, Compnr compnr);

inline const char* c_handle_table_name(const dbc_table_handle* handle) {
    return handle ? handle->table->name.c_str() : "<Unknown table name>";
}

}  // namespace tarv
