#pragma once

// What a read's tokens tell of how its rows are best fetched: the parts of a SELECT that the cursor deals with.

#include <optional>
#include <string>
#include <vector>

#include "standins/call_level/token_spans.h"

namespace tarv::call_level {

/// Cuts the first outermost match of `pattern`, and all behind it, off `tokens`.
TokenSpan cut_from(TokenSpan& tokens, std::string_view pattern);
/// Whether the pattern matches outside all parentheses.
bool has(TokenSpan tokens, std::string_view pattern);
/// Whether the pattern matches anywhere, inside parentheses too.
bool has_anywhere(TokenSpan tokens, std::string_view pattern);
/// From FROM up to WHERE.
TokenSpan from_clause(TokenSpan select);

/// FOR UPDATE of the tables, written `schema.table alias`, that a row of the result surely has: an outer join's
/// optional side cannot be locked.
std::string locking_clause(TokenSpan from);
/// The positions in the select list of an ORDER BY that names them by number, from 1; negative for descending.
/// Nothing for any other order.
std::optional<std::vector<int>> positions(TokenSpan order_by);

/// Whether each row of the result stands on its own: one table (`owner.table`, the owner perhaps quoted), or an inner
/// join, and no grouping, set function or union. Such a read can be run again from its last key.
bool reads_one_table(TokenSpan select);
/// Whether the server makes every row before it can give the first, and there may be many: a grouping, or distinct
/// rows. A set function without a grouping gives one row.
bool is_made_whole(TokenSpan select);
/// Whether each query of its own stands in brackets in its WHERE clause (IN, EXISTS, a comparison), and it is no
/// union: the server answers those beside its rows, and still makes the rows one after another.
bool nests_only_in_conditions(TokenSpan select);

}  // namespace tarv::call_level
