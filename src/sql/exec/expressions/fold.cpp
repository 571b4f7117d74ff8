/*
 * Changes the letter case of a text argument, and describes, compares and copies the node that
 * does it. One flag, upper_, picks the direction: nonzero folds to upper case, zero to lower.
 * Evaluate reads the argument through the store that GetValueStore collected, so that call must
 * come first, and it leaves its answer in result_.
 */
#include "sql/exec/expressions/fold.h"

#include <string>

#include "sql/base/exceptions.h"
#include "sql/exec/expressions/evaluation.h"
#include "sql/exec/visitor.h"
#include "sql/wire/column_descriptor.h"
#include "text/case.h"

namespace tarv {
namespace {

constexpr int32_t kFoldFailedNative = 330;

}  // namespace

SQLRSSCFold::SQLRSSCFold(int32_t upper) : upper_(upper) {}

void SQLRSSCFold::Accept(SQLVisitor& visitor) {
    AcceptArguments(visitor);
    visitor.Visit(*this);
}

ColumnDescriptor SQLRSSCFold::GetColumnDescriptor() const {
    ColumnDescriptor argument = arguments_.at(0)->GetColumnDescriptor();
    return sql_expression_descriptor(argument.type, argument.length, 1, argument.multibyte, argument.nullable, 3);
}

void SQLRSSCFold::Evaluate() {
    if (EvaluateArgumentIsNull(0)) {
        result_.SetNull();
        return;
    }
    const SQLValueStore& argument = *argument_values_[0];
    std::string_view text = sql_value_bytes(argument);
    // Room behind the terminator lets a Unicode store mode lengthen the text.
    std::string field(text);
    // A 4-byte text gets 13 zero bytes behind it, 17 in all; an empty text still gets one, so
    // there is a terminator to find below.
    field.append(text.size() * 3 + 1, '\0');
    if (TssStringConvertCase(field, upper_ ? LetterCase::kUpper : LetterCase::kLower) < 0) {
        throw SQLException("22502", kFoldFailedNative, std::string(GetFunctionName()) + "() failed");
    }
    // Drops the padding: the value ends at the first zero byte, so its length may differ from the
    // argument's.
    field.resize(field.find('\0'));
    // The folded value keeps the argument's type, as the descriptor says: an ML STRING keeps its language code.
    if (argument.GetType() == QUARL_ML_STRING) {
        result_.SetMLString(sql_value_language_code(argument).data(), field.data(), static_cast<int32_t>(field.size()));
    } else {
        result_.SetString(field);
    }
}

bool SQLRSSCFold::EqualsFold(const SQLRSSCFold& other) const {
    return EqualsFunction(other) && upper_ == other.upper_;
}

SQLValueExprPtr SQLRSSCFold::Clone(SQLCloneContext context) const {
    auto copy = std::make_unique<SQLRSSCFold>(upper_);
    CloneArguments(*copy, context);
    return copy;
}

}  // namespace tarv
