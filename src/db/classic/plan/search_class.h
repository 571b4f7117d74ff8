// How well the conditions of a block find the rows of one table, given the tables that are ordered before it.
#pragma once

#include <cstdint>

#include "db/classic/query_tree.h"

namespace tarv::classic {

/// Lower is better.
enum SearchClass : uint8_t {
    kSearchIndependent = 0,  // says nothing of the table
    kSearchCompany = 1,
    kSearchReference = 2,
    kSearchUniqueKey = 3,
    kSearchDuplicateKey = 4,
    kSearchPartialKey = 5,
    kSearchScan = 6,
    kSearchNotYet = 8,  // needs a table that is not ordered yet
};

/// The class of a chain of the table's block, which also becomes the table's cost.
SearchClass qc_search_class(qp_node* conditions, qp_table& table);

}  // namespace tarv::classic
