// The order in which the tables of a query are read: each gets a step, and tables of one step can be read together.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "db/classic/query.h"

namespace tarv::classic {

struct SqlId;

/// How the tables of all blocks depend on each other.
struct qp_matrix {
    struct Entry {
        qp_table* table = nullptr;
        std::vector<Dependency> row;           // on each table that is not ordered yet
        Dependency level = Dependency::kNone;  // the strongest of them
    };

    std::vector<Entry> entries;
};

/// With the dependencies that the parse found. A query of one table needs none: that table gets step 1.
std::optional<qp_matrix> qp_build_matrix(const qp_query& query);

void qp_add_dependency(qp_matrix& matrix, const qp_depend& dependency);

/// Gives each table of a query that has a matrix its step, once. False with `qdm_errno` set when binding dependencies
/// form a cycle.
bool qp_order_tables(SqlId& query);

}  // namespace tarv::classic
