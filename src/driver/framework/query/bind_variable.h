// The values that a query is given, and the variables through which they reach the database.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/query/rds.h"
#include "db/query/tree.h"
#include "driver/framework/sql/sql_request.h"

namespace tarv::driver {

struct qps_bind_var;

/// Owns one value: a constant, a host variable, an input column or the result of a subquery. It starts as NULL.
class qps_holder {
public:
    qps_holder() = default;
    qps_holder(const qps_holder&) = delete;

    /// A text is copied. A set is not, and must be assigned again when its rows have changed.
    void assign(const qp_value& value);
    /// A holder that has a set of the same type and row size already keeps that, emptied, and takes the rows into it.
    /// False when they cannot be stored.
    [[nodiscard]] bool assign(std::unique_ptr<qp_rds> set);

    /// Its text is followed by a NUL, and by as many more as it takes to fill every column that it is bound to.
    const qp_value& value() const { return value_; }

    /// Counts the assignments.
    uint32_t version() const { return version_; }

    /// The variable that binds the value in the type of `column`, or without one in its own.
    qps_bind_var& variable(qp_arena& arena, const dbs_column* column);

    void reserve(size_t size);

private:
    qp_value value_ = qp_value::null();
    std::string text_;
    std::unique_ptr<qp_rds> set_;
    size_t reserved_ = 0;
    uint32_t version_ = 0;
    std::vector<qps_bind_var*> variables_;
};

/// The referent of kBindVar operands. Where one value meets one column twice, it does so through the same variable.
/// Its type, and the number of its members, do not change while a cursor that uses it is open.
struct qps_bind_var : qp_referent, ValueDescription {
    qps_holder* holder = nullptr;
    qp_operand* source = nullptr;               // the driver computes the value from this before each execution
    const qp_operand* compared_with = nullptr;  // tells the type of a NULL that meets no column

    /// The right side of IN: it is written as the list of its members, of which there may be none.
    bool is_set = false;
    std::vector<qps_bind_var*> members;

    // These two are the SQL text generator's.
    int marker = 0;
    bool cast = false;

    uint32_t shape = 0;  // counts the changes of its type and of the number of its members

    struct Member;
    std::vector<std::shared_ptr<Member>> member_storage;
    std::optional<uint32_t> members_version;
};

/// The variable's present value as an input of a statement, to be asked for again before each execution. Nothing,
/// after an internal error, when the value is a text and the type is not, or the other way round.
std::optional<qdb_var> qdb_col_to_value(const qps_bind_var& variable);

/// Makes a variable without a column take the type of its value, and a set take its members.
[[nodiscard]] bool qs_adapt_variable(qps_bind_var& variable);

/// Whether anything has to be done for the variable before an execution.
inline bool qs_variable_is_computed(const qps_bind_var& variable) {
    return variable.source || variable.is_set || !variable.column;
}

/// An operand for a holder, in the type of its value.
qp_operand* qs_bind_operand(qp_arena& arena, qps_holder& holder);

/// Turns an operand into a variable that takes its value from what the operand was.
void qs_make_bind_operand(qp_arena& arena, qp_operand& operand);

/// Gives the variables in `operand` the types of the columns that they meet in `other`, and the other way round.
void qs_derive_operand(qp_arena& arena, qp_operand* operand, qp_operand* other);

}  // namespace tarv::driver
