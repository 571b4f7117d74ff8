#pragma once

#include <string>
#include <vector>

#include "db/protocol/table_description.h"

namespace tarv::driver::test {

struct ColumnSpec {
    std::string name;
    ColumnType type;
    uint16_t size = 0;  // of one element or language; 0 for that of a number
    uint16_t flags = 0;
    uint8_t dept = 1;
};

/// A table of company 100 whose first column is the primary key, and whose last are the two reference counters.
TableDescription describe(std::string_view table, std::vector<ColumnSpec> columns);

}  // namespace tarv::driver::test
