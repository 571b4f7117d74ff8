/*
 * Evaluates TRIM on text that may hold multibyte characters, cutting whole characters and not
 * bytes. GetValueStore must run first: it binds the operands and keeps the addresses of their
 * values. Evaluate then computes the operands for the current row, reads those addresses and puts
 * the trimmed text in the store whose address the binding answered. The trim character may be
 * absent and is tested for null before use, while the source must be present. Cost, nullability
 * and traversal are put together from the two operands.
 */
#include "sql/exec/expressions/trim.h"

#include "sql/base/exceptions.h"
#include "sql/base/names.h"
#include "sql/exec/expressions/evaluation.h"
#include "sql/exec/visitor.h"
#include "sql/wire/column_descriptor.h"
#include "util/multibyte.h"

namespace tarv {
namespace {

// A lead byte opens a character of kMultibyteLength bytes. The clamp keeps a character that is cut
// off by the end of the text within it. `position` must lie below the size, since its byte is
// read.
size_t character_length_at(std::string_view text, size_t position) {
    size_t length = text[position] == kMultibyteLead ? kMultibyteLength : 1;
    return std::min(length, text.size() - position);
}

/// The bytes that are left once the runs of `character` are cut off as `spec` asks.
std::string_view trimmed(std::string_view source, std::string_view character, int32_t spec) {
    if (spec != kTrimLeading && spec != kTrimTrailing && spec != kTrimBoth) {
        return source;
    }
    size_t begin = 0;
    if (spec != kTrimTrailing) {
        while (begin < source.size() && source.substr(begin, character_length_at(source, begin)) == character) {
            begin += character.size();
        }
    }
    size_t end = source.size();
    if (spec != kTrimLeading) {
        // The scan runs forward because the last byte may be the tail of a multibyte character. A
        // run counts only if it is still open at the end. Trimming x from both sides of xxaxbxx
        // gives begin 2, a run at 3 that b ends and a run at 5 that stays open, so bytes 2 to 4,
        // axb, are left.
        size_t run_start = end;
        bool in_run = false;
        for (size_t position = begin; position < source.size();) {
            size_t length = character_length_at(source, position);
            if (source.substr(position, length) == character) {
                if (!in_run) {
                    run_start = position;
                    in_run = true;
                }
            } else {
                in_run = false;
            }
            position += length;
        }
        if (in_run) {
            end = run_start;
        }
    }
    // If the leading pass consumed the whole text, begin equals end and the result is empty, not
    // null.
    return source.substr(begin, end - begin);
}

}  // namespace

SQLRSSCTrim::SQLRSSCTrim(int32_t spec, SQLValueExprPtr character, SQLValueExprPtr source)
    : spec_(spec), character_(std::move(character)), source_(std::move(source)) {}

void SQLRSSCTrim::GetCost(double& major, double& minor) const {
    major = 0;
    // Trimming adds ten minor units to the operands' cost: a column reference trimmed by the
    // default blank costs (0, 11).
    minor = 10.0;
    for (const SQLValueExprRef* operand : {&character_, &source_}) {
        if (*operand) {
            double operand_major = 0, operand_minor = 0;
            (*operand)->GetCost(operand_major, operand_minor);
            major += operand_major;
            minor += operand_minor;
        }
    }
}

void SQLRSSCTrim::Accept(SQLVisitor& visitor) {
    if (character_) {
        character_->Accept(visitor);
    }
    source_->Accept(visitor);
    visitor.Visit(*this);
}

void SQLRSSCTrim::GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) {
    if (character_) {
        character_->GetColumnRefs(level, mode, list);
    }
    source_->GetColumnRefs(level, mode, list);
}

ColumnDescriptor SQLRSSCTrim::GetColumnDescriptor() const {
    ColumnDescriptor source = source_->GetColumnDescriptor();
    int32_t nullable = source.nullable;
    if (character_) {
        // A null trim character makes the result null, so its nullability counts too. The length
        // stays the source's, as trimming never lengthens a text.
        nullable = sql_nullability_or(nullable, character_->GetColumnDescriptor().nullable);
    }
    return sql_expression_descriptor(source.type, source.length, 1, source.multibyte, nullable, 3);
}

int32_t SQLRSSCTrim::GetNullifiedBehaviour(int32_t level, const SQLColumnRanges& ranges) const {
    int32_t answer = source_->GetNullifiedBehaviour(level, ranges);
    if (answer == kCertainlyNull || !character_) {
        return answer;
    }
    return sql_nullability_or(answer, character_->GetNullifiedBehaviour(level, ranges));
}

void SQLRSSCTrim::SimplifySubqueries() {
    if (character_) {
        character_->SimplifySubqueries();
    }
    source_->SimplifySubqueries();
}

SQLValueStore* SQLRSSCTrim::GetValueStore(SQLPrepareContext& context) {
    if (character_) {
        character_value_ = character_->GetValueStore(context);
    }
    source_value_ = source_->GetValueStore(context);
    return &result_;
}

void SQLRSSCTrim::Evaluate() {
    source_->Evaluate();
    // A null source settles the row before the trim character is evaluated, so a malformed
    // character raises nothing for such a row.
    if (sql_value_is_null(*source_value_)) {
        result_.SetNull();
        return;
    }
    std::string_view character = " ";
    if (character_) {
        character_->Evaluate();
        if (sql_value_is_null(*character_value_)) {
            result_.SetNull();
            return;
        }
        character = sql_value_bytes(*character_value_);
        // The empty test comes first because the size test reads the first byte. Two blanks raise
        // the error: the first byte asks for a size of 1 and the size is 2.
        if (character.empty() || character.size() != (character[0] == kMultibyteLead ? kMultibyteLength : 1)) {
            throw SQLExDETrimError();
        }
    }
    std::string_view text = trimmed(sql_value_bytes(*source_value_), character, spec_);
    result_.SetString(text);
}

void SQLRSSCTrim::Reset() {
    if (character_) {
        character_->Reset();
    }
    source_->Reset();
}

SQLValueExprPtr SQLRSSCTrim::CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                                 const pSQLParameterList& parameters) {
    replace_column_refs(character_, level, columns, parameters);
    replace_column_refs(source_, level, columns, parameters);
    return nullptr;
}

void SQLRSSCTrim::Print() const {
    sql_trace("Trim(");
    sql_trace_new_line();
    sql_trace_indent();
    sql_trace("spec: ");
    sql_trace(sql_trim_spec_name(spec_));
    sql_trace_new_line();
    sql_trace("character: ");
    if (character_) {
        character_->Print();
    } else {
        sql_trace("character unspecified");
    }
    sql_trace_new_line();
    sql_trace("source: ");
    source_->Print();
    sql_trace_new_line();
    sql_trace_unindent();
    sql_trace(")");
}

// The copy's operand addresses start null, so it needs its own GetValueStore call before Evaluate.
SQLValueExprPtr SQLRSSCTrim::Clone(SQLCloneContext context) const {
    SQLValueExprPtr character = character_ ? character_->Clone(context) : nullptr;
    return std::make_unique<SQLRSSCTrim>(spec_, std::move(character), source_->Clone(context));
}

}  // namespace tarv
