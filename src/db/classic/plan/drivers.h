// Which driver reads each table of a query. A table's copies in different companies may lie on different drivers.
#pragma once

#include <optional>
#include <set>
#include <vector>

#include "db/classic/query_tree.h"
#include "db/client/client.h"

namespace tarv::classic {

struct SqlId;

/// There is one record for each driver, which lasts as long as the process.
struct qp_driver {
    tabledef_slot slot;
};

/// Stands for the driver of a table whose companies lie on several, or are not known before its rows are read.
extern const qp_driver qp_any_driver;

inline bool qp_is_any_driver(const qp_driver* driver) {
    return driver == &qp_any_driver;
}

/// Null after a query error. `compnr` is the logical one.
const qp_driver* qp_driver_for_company(const qp_table& table, int32_t compnr);

/// The distinct companies that values name, in rising order. Nothing after a query error.
std::optional<std::vector<int32_t>> qp_compnr_values_to_list(std::span<const qp_value> values);

using Drivers = std::set<const qp_driver*>;

/// The drivers that hold a table besides the one that reads it, by the companies that the query may touch.
struct TableMirrors {
    Drivers of_some_company;
    Drivers of_all_companies;
};

/// The table is bound to one driver.
TableMirrors qp_table_mirrors(const qp_table& table);

/// Binds the tables for the query's company and host variables. A change of driver releases the plan.
bool qp_choose_drivers(SqlId& query);

}  // namespace tarv::classic
