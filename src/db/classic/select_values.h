// Hands the values of a fetched row to the caller.
#pragma once

#include "db/classic/sql_id.h"

namespace tarv::classic {

/// Asks the binder for the variables and records that the select list does not have yet; once it has them all, nothing
/// is asked until SqlSelectBind gives a part another. False after a query error.
bool qp_bind_select_parts(SqlId& query);

/// A column part's bytes in the current row. Where there is no value they are a filler, valid until the next call, and
/// a reference that led nowhere is noted as E_QDM_QUERY_REFERENCE.
ConstRow qp_select_value(SqlId& query, const qp_selpart& part);

void qp_deliver_row(SqlId& query);

}  // namespace tarv::classic
