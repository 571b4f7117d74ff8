#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "driver/framework/dictionary/dictionary.h"

// The optimiser statistics of a table: the statements of its file in lib/informix/statistics, or a fixed sequence
// derived from its indexes.

namespace tarv::driver {

struct StatisticsStatement {
    int line = 0;  // in the file, from 1
    std::string text;
};

/// The statements of a statistics file that apply to the company, with "%t" replaced by the table's name.
std::vector<StatisticsStatement> inf_statistics_from_file(std::string_view file, int compnr, std::string_view table);

/// The statements without a file: the table, its distributions, each first key column once, and each index.
std::vector<std::string> inf_automatic_statistics(const dbs_dd& dd);

/// Runs them on the current connection: 0 done, 1 when the file held nothing for the company, -1 with `dbs_errno`.
int inf_update_statistics(const dbs_dd& dd);

}  // namespace tarv::driver
