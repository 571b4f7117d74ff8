// The rows of a SELECT, a reply's worth at a time.
#pragma once

#include "driver/framework/query/query.h"

namespace tarv::driver {

/// Takes a query that has its tree as far as its next rows, which are left in its output set. It ends evaluating,
/// ready or failed. One that had ended starts anew.
void qs_fetch_message(qps_query& query);

/// The rows of one of the query's replies: its own number, else the driver's default.
int32_t qs_rows_per_reply(const qps_query& query);

}  // namespace tarv::driver
