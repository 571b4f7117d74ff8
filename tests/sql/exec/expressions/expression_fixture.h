#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sql/base/exceptions.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/prepare_info.h"
#include "sql/wire/parameter.h"
#include "sql/wire/value_store.h"

// Values for the expressions under test: an input row whose columns the column references read, and builders of
// constants.

namespace tarv::test {

inline SQLValueExprPtr integer(int32_t value) {
    return std::make_unique<SQLRSSCIntegerConst>(value);
}
inline SQLValueExprPtr real(double value) {
    return std::make_unique<SQLRSSCRealConst>(value);
}
inline SQLValueExprPtr text(std::string_view value) {
    return std::make_unique<SQLRSSCStringConst>(value);
}
inline SQLValueExprPtr date(int32_t day) {
    return std::make_unique<SQLRSSCDateConst>(day);
}
inline SQLValueExprPtr timestamp(int64_t seconds) {
    return std::make_unique<SQLRSSCTimestampConst>(seconds);
}

/// One input row in the innermost scope of a prepare context.
class InputRow {
public:
    explicit InputRow(size_t columns) : values_(columns) {
        SQLPrepareContext::Stack::Buffer buffer;
        for (SQLValueStore& value : values_) {
            buffer.push_back(&value);
        }
        context_.GetStack().PushBuffer(std::move(buffer));
    }

    SQLValueStore& operator[](size_t column) { return values_[column]; }
    SQLPrepareContext& context() { return context_; }

    /// A reference of level 0 to a column, described as nullable.
    SQLValueExprPtr column(int32_t number, int32_t type = QUARL_INTEGER) {
        return std::make_unique<SQLRSSCColumnRef>(0, number, ColumnDescriptor("c", type, kColumnNullable));
    }

    /// Binds and evaluates `expression`; the answer stays valid until the expression's next evaluation.
    const SQLValueStore& evaluate(SQLRSSCValueExpr& expression) {
        SQLValueStore* result = expression.GetValueStore(context_);
        expression.Evaluate();
        return *result;
    }

private:
    std::vector<SQLValueStore> values_;
    SQLPrepareContext context_{0, 0};
};

/// The SQLSTATE of what evaluating `expression` throws, or "" when it throws nothing.
inline std::string state_of(InputRow& row, SQLRSSCValueExpr& expression) {
    try {
        row.evaluate(expression);
    } catch (const SQLException& failure) {
        return failure.GetSQLState();
    }
    return "";
}

/// The message of what evaluating `expression` throws.
inline std::string message_of(InputRow& row, SQLRSSCValueExpr& expression) {
    try {
        row.evaluate(expression);
    } catch (const SQLException& failure) {
        return failure.GetMessage();
    }
    return "";
}

}  // namespace tarv::test
