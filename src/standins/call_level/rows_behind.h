#pragma once

#include <vector>

#include "standins/call_level/token_spans.h"
#include "standins/postgres/rows.h"

namespace tarv::call_level {

/// A read that asks for exactly the rows behind one row in its order, as a scan that goes on asks for its next rows:
/// its condition is `k1 > ?`, `(k2 > ? AND k1 = ?) OR k1 > ?` and so on over every column of the order, its parts in
/// any order (`<` for a descending order). Run again with the values of one of its rows, it gives the rows that
/// follow that row in any earlier run of it, as nothing but the order decides which rows it gives.
///
/// For each marker, the column of the select list (from 0) that it is compared with; nothing for any other read.
/// `select` reads one table and ends with its condition; `order` holds positions in the select list, from 1, and
/// negative ones for descending.
std::vector<int> markers_behind_a_row(TokenSpan select, const std::vector<int>& order);

/// Whether the row of a held read has the value with which the marker is run again. A padded text equals a text
/// without its trailing blanks, as the server compares them. A value sent as text matches a number or a text whose
/// own text it is.
bool is_value_of(const postgres::Field& field, const postgres::Parameter& value);

/// Changes made anywhere in the process: a held read is good only while there have been none since its first rows.
void note_change();
uint64_t changes_so_far();

}  // namespace tarv::call_level
