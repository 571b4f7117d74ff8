#pragma once

#include "driver/framework/dictionary/dictionary.h"

namespace tarv::driver {

/// How well an index serves a list of columns, best first.
enum class IndexMatchClass {
    kUniqueKey = 1,  // the list starts with the whole key of a unique index
    kWholeKey,       // the same, of an index with duplicates
    kLeadingKey,     // the whole list leads the key
    kPartial,        // only the first columns of the list do
    kNone,
};

struct IndexMatch {
    IndexMatchClass match_class = IndexMatchClass::kNone;
    size_t count = 0;                  // columns of the list that count as matched
    const dbs_index* index = nullptr;  // the primary index when nothing matches
};

/// The index that serves `columns` best.
IndexMatch dbs_dd_match_index(const dbs_dd& dd, ColumnList columns);

IndexMatchClass dbs_index_match_class(const dbs_index& index, ColumnList columns);

/// The key parts before the first one that is no base column.
ColumnList dbs_index_base_parts(ColumnList parts);

}  // namespace tarv::driver
