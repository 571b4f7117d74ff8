#pragma once

#include "standins/postgres/tokens.h"

namespace tarv::call_level {

/// A read that goes on behind a row of an index with duplicates asks for `(... AND k = ?) OR k > ?`. PostgreSQL sees
/// no range in that, and would walk the index from its start for every set of rows. This adds the bound on k that
/// such a condition implies; any other statement comes back as it is.
///
/// `select` reads one table and ends with its condition. `first_order` is the position of k in the select list, from
/// 1, and negative for descending.
postgres::Tokens with_implied_bound(std::span<const postgres::Token> select, int first_order);

/// Whether every row of `select` lies at or behind a key that a parameter gives for the first column of its order, as
/// in the driver's reads in the order of a key: such a read is run again from a key of its own rows. `select` and
/// `first_order` are as for with_implied_bound.
bool starts_from_a_key(std::span<const postgres::Token> select, int first_order);

}  // namespace tarv::call_level
