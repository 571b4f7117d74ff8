#pragma once

#include <functional>
#include <string>
#include <vector>

#include "standins/postgres/pipeline.h"

namespace tarv::test {

/// Runs the statement prepared as `name` for rows 0 to `rows` - 1 in one transaction, in pipelined batches of
/// `batch`, each with the texts that `parameters` gives for its row: the yardstick of a stand-in's array insert.
/// Returns the number of executions that failed.
int32_t insert_pipelined(PGconn* link, const char* name, int32_t rows, int32_t batch,
                         const std::function<std::vector<std::string>(int32_t)>& parameters);

}  // namespace tarv::test
