// The company-number restrictions that name resolution collects from a search condition.
#pragma once

#include <cstdint>
#include <memory>

#include "sql/base/skip_list.h"

namespace tarv {

class SQLVTCompnrSetExpr;

/// Table id (the number by which a table is known in its scope level) to the set expression that the table's
/// company number must belong to; a key occurs at most once. Every map handed to a condition's ResolveNames is
/// empty on entry: the owner of the condition makes a fresh one and reads it afterwards.
using CompnrRestrictionMap = SkipList<int32_t, std::shared_ptr<SQLVTCompnrSetExpr>>;

}  // namespace tarv
