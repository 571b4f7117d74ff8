// UPDATE and DELETE are carried out by the driver alone, so they may do nothing that needs the client's checks of
// references.
#pragma once

#include "db/classic/plan/views.h"

namespace tarv::classic {

/// 0 when the statement needs no such check; -1 after reporting the first that it needs as a query error.
int qpc_check_update_delete(const qp_select& statement);

/// Checks the new values against their domains, when the resource domaincheck asks for that. False with
/// E_QDM_OUT_OF_RANGE as the query's error number.
bool qpc_convert_set_values(const qp_select& statement);

/// Runs the view on the driver that reads its table, then on the table's mirrors. It fails before any change when a
/// mirror lacks some of what the statement reads or changes. Audit servers run no views, and hear nothing of it.
bool qpc_change_all_copies(db_view& view);

}  // namespace tarv::classic
