// From the description that the client sent to the tree of a query.
#pragma once

#include "db/common/missing_dictionary.h"
#include "driver/framework/query/query.h"

namespace tarv::driver {

/// Takes the description over, and makes room for the values and rows that will come and go. Its tables need not be
/// known yet. False after a query error.
[[nodiscard]] bool qs_accept_description(qps_query& query, ViewStatement description);

/// The tables of the description whose dictionaries the client still has to send.
MissingDictionaries qs_missing_dictionaries(const qps_query& query);

/// Builds the tables, blocks and conditions. False after a query error: a dictionary or a column is missing, or an
/// operand stands where it makes no sense.
[[nodiscard]] bool qs_read_query(qps_query& query);

/// Gives a holder a value that the client sent.
[[nodiscard]] bool qs_take_value(qps_holder& holder, ViewValue& value);

}  // namespace tarv::driver
