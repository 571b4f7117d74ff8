// The retry keys of a statement with a RETRY clause.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "sql/wire/parameter.h"
#include "sql/wire/value_store.h"

namespace tarv {

/// One ORDER BY column of a RETRY clause: where the execution delivers its value, and the saved value and the
/// parameter through which the retry filter restarts the query after the retry point.
struct SQLRetrySpec {
    SQLRetrySpec(int32_t column, int32_t direction) : column(column), direction(direction) {}

    /// The ORDER BY column in the sort input's numbering.
    int32_t column;
    /// Set by the projection that builds the retry filter; -1 before.
    int32_t position = -1;
    int32_t direction;
    /// Where the current execution tree delivers the column; not owned.
    SQLValueStore* source = nullptr;
    std::unique_ptr<SQLValueStore> saved;
    std::unique_ptr<SQLParameter> parameter;
};

/// The retry keys in ORDER BY order.
class SQLRetrySpecList {
public:
    void Append(int32_t column, int32_t direction) { specs.emplace_back(column, direction); }
    int32_t Count() const { return static_cast<int32_t>(specs.size()); }
    bool Empty() const { return specs.empty(); }

    std::list<SQLRetrySpec>::iterator begin() { return specs.begin(); }
    std::list<SQLRetrySpec>::iterator end() { return specs.end(); }
    std::list<SQLRetrySpec>::const_iterator begin() const { return specs.begin(); }
    std::list<SQLRetrySpec>::const_iterator end() const { return specs.end(); }

private:
    std::list<SQLRetrySpec> specs;
};

}  // namespace tarv
