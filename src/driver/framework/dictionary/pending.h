#pragma once

#include "db/protocol/codec.h"
#include "driver/framework/dictionary/dictionary.h"

// Before it changes rows, the driver needs the dictionaries of all tables that the references lead to. A dictionary
// that lacks some is pending, until they have come or the client has been asked for them once.

namespace tarv::driver {

/// Whether a change of `dd` needs no further dictionary: for its own references, and for those of the tables into which
/// it cascades. Each dictionary that does becomes pending.
bool check_dd_references_complete_for_update(dbs_dd& dd);

/// Whether some dictionary is still pending, after checking each again.
bool detect_pending_dd();

/// What to ask the client for, at most 256 tables at a time.
MissingDictionaries find_missing_dds();

/// Adds a table that is not listed yet. False when the list is full.
bool fill_missing_dd(MissingDictionaries& missing, const TableName& table, int compnr);

void cleanup_pending_dd();

}  // namespace tarv::driver
