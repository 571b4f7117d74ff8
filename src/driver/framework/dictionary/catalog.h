#pragma once

#include <string_view>

#include "db/common/result.h"
#include "db/protocol/table_description.h"
#include "driver/framework/dictionary/dictionary.h"

// The dictionaries of this driver process, by table and logical company number.

namespace tarv::driver {

/// The dictionary from this process, from shared memory, or made from that of another company. The failure 513 when
/// the client has to send it first; 215 for a name or company that no table can have.
DbResult<dbs_dd*> dbs_dd_lookup(std::string_view name, int compnr);

/// The same, for the SQL agent: null with `dbs_errno` set.
dbs_dd* dbs_dd_get(std::string_view name, int compnr);

/// Only what this process has already; sets no error.
dbs_dd* dbs_dd_find(std::string_view name, int compnr);

/// Builds and enters the dictionary that the client sent. One that it replaces stays valid for its users.
/// A failure is logged.
DbResult<dbs_dd*> dbs_handle_ddinfo(const TableDescription& description);

/// For a layer's `handle_ddinfo`, which sets what differs between the companies of a table: the dictionary's columns
/// as its own, which it may change, and which it keeps until the server detaches. The other companies keep the
/// columns they share, and a copy for another company starts from those.
std::span<dbs_column> dbs_dd_own_columns(dbs_dd& dd);

/// Ends the life of every dictionary; no session may be left.
void dbs_dd_free_all();

/// For a layer's `table_params`: takes the values from the driver parameter file.
int qdb_default_table_params(dbs_dd& dd);

}  // namespace tarv::driver
