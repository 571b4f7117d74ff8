// What a correlated subquery reads from outside itself, so that its answers can be kept by those values.
#pragma once

#include <string>
#include <vector>

#include "sql/wire/value_store.h"

namespace tarv {

class SQLRowSource;

/// The stores that a prepared subquery reads from outside itself: the columns of the blocks around it and every
/// parameter of its tree. Two runs whose inputs hold equal values give the same rows.
class SQLSubqueryInputs {
public:
    /// Finds the stores of `subquery`, after its Prepare; false when some of them are out of the engine's sight,
    /// as in a cloner or a leaf that reads the blocks around it itself and cannot name what it reads.
    bool Find(SQLRowSource& subquery);
    /// Makes `key` of the inputs' present values: two keys are alike only for values that no expression can tell
    /// apart (trailing blanks included). False when a value has no such form here.
    bool Key(std::string& key) const;
    /// Whether a run would write to the trace: its row sources' calls, or the packets of a leaf that reads from a
    /// server. While it would, each evaluation runs the subquery, as the trace then tells.
    static bool RunsAreTraced();

private:
    std::vector<const SQLValueStore*> stores_;
};

}  // namespace tarv
