// Runs a prepared tree of the engine and checks that it gives the same rows again: after `Break`, under row limits
// and after `SkipRows`.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "sql/exec/differential/query.h"
#include "sql/exec/row_source.h"

namespace tarv::test {

Cell cell_of(const SQLValueStore& value);

/// `Exec`, then every row.
std::vector<Row> execute(SQLRowSource& tree);

/// Empty when each run after the first gives the rows of `first`: after `Break` and `Exec` again, with a random row
/// limit (the first rows), and after skipping a random number of rows (the rows after them).
std::string rerun_difference(SQLRowSource& tree, const std::vector<Row>& first, std::mt19937& random);

}  // namespace tarv::test
