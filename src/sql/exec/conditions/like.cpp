/*
 * Evaluates LIKE by compiling the pattern into a program and running that program over the tested
 * value, and evaluates IS NULL by looking at its operand's store. Binding must come first, since
 * it supplies the stores and also decides whether a LIKE pattern is constant. A constant pattern
 * keeps its program between evaluations, while any other is compiled anew into a work string. A
 * separate check on constant patterns tells whether a database would read the escapes the same
 * way.
 */
#include "sql/exec/conditions/like.h"

#include "expr/diagnostics.h"
#include "expr/pattern.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/visitor.h"
#include "sql/wire/value_store.h"

namespace tarv {

namespace {

constexpr int kInvalidEscapeCharacter = 319;  // "22019"
constexpr int kInvalidEscapeSequence = 325;   // "22025"
constexpr int kIllegalState = 215;            // "QP999"

}  // namespace

// `escape_` stays null when there is no ESCAPE, so code that uses it has to test it first.
SQLRSSCLike::SQLRSSCLike(SQLValueExprPtr tested, SQLValueExprPtr pattern, SQLValueExprPtr escape, int ansi)
    : tested_(std::move(tested)), pattern_(std::move(pattern)), escape_(std::move(escape)), ansi_(ansi) {}

// The compiled program is not carried over. The copy compiles its own after it has been bound.
SQLSearchCondPtr SQLRSSCLike::Clone(SQLCloneContext context) const {
    return std::make_unique<SQLRSSCLike>(tested_->Clone(context), pattern_->Clone(context),
                                         escape_ ? escape_->Clone(context) : nullptr, ansi_);
}

void SQLRSSCLike::GetValueStore(SQLPrepareContext& context) {
    tested_store_ = tested_->GetValueStore(context);
    pattern_store_ = pattern_->GetValueStore(context);
    if (escape_) escape_store_ = escape_->GetValueStore(context);
    // The escape counts too, because in ANSI mode it is compiled into the program: a constant
    // pattern with a varying escape cannot reuse an earlier program.
    if (pattern_->IsConstant() && (!escape_ || escape_->IsConstant())) constant_pattern_ = 1;
}

// Tells two cases apart: a zero byte means that there is no escape, an empty optional means that
// its value is NULL. An empty string is not NULL here and fails the one-byte test.
std::optional<char> SQLRSSCLike::EvaluateEscape() {
    if (!escape_) return '\0';
    escape_->Evaluate();
    // A NULL escape makes the match unknown, as a NULL pattern does.
    if (escape_store_->IsNullValue()) return std::nullopt;
    const std::string_view escape = escape_store_->GetBytes();
    if (escape.size() != 1) throw SQLExQDMError(kInvalidEscapeCharacter);
    return escape[0];
}

void sql_like_compile(int mode, std::string_view pattern, char escape, std::string& program, std::string& anchored,
                      size_t size) {
    bool compiled;
    if (mode != 0) {
        compiled = yy_likecomp(pattern, program, escape, size);
    } else {
        // The pattern `ab` is compiled as `^ab$`. The escape is not passed on in this mode.
        anchored.assign("^").append(pattern).append("$");
        compiled = yy_regcomp(anchored, program, size);
    }
    if (compiled) return;
    // `expr_err` is read only after a failed compile, to separate a misplaced escape from every
    // other failure.
    if (expr_err() == static_cast<int32_t>(PatternError::kInvalidEscape)) throw SQLExQDMError(kInvalidEscapeSequence);
    throw SQLExQDMError(kIllegalState);
}

SQLTruthValue SQLRSSCLike::Evaluate() {
    tested_->Evaluate();
    // A NULL tested value ends the evaluation before the pattern is looked at, so a malformed
    // pattern raises nothing for such a row.
    if (tested_store_->IsNullValue()) return kTruthUnknown;
    const std::string* program = nullptr;
    // Once a program is kept, neither the pattern nor the escape is evaluated again.
    if (compiled_) {
        program = &*compiled_;
    } else if (constant_pattern_ != 0) {
        pattern_->Evaluate();
        if (pattern_store_->IsNullValue()) return kTruthUnknown;
        const std::optional<char> escape = EvaluateEscape();
        if (!escape) return kTruthUnknown;
        sql_like_compile(ansi_, pattern_store_->GetBytes(), *escape, work_, anchored_);
        // The program is built in `work_` and copied only after the compile succeeds. If the
        // compile throws, `compiled_` stays empty and no half-built program can be reused.
        program = &compiled_.emplace(work_);
    } else {
        // The escape is evaluated before the pattern here, so an escape of two bytes raises its
        // error even when the pattern is NULL. In the constant branch a NULL pattern returns
        // first.
        const std::optional<char> escape = EvaluateEscape();
        pattern_->Evaluate();
        if (pattern_store_->IsNullValue() || !escape) return kTruthUnknown;
        sql_like_compile(ansi_, pattern_store_->GetBytes(), *escape, work_, anchored_);
        program = &work_;
    }
    return yy_regexec(tested_store_->GetBytes(), *program) ? kTruthTrue : kTruthFalse;
}

// The compiled program survives a reset, since it depends only on constants.
void SQLRSSCLike::Reset() {
    tested_->Reset();
    pattern_->Reset();
    if (escape_) escape_->Reset();
}

void SQLRSSCLike::GetCost(double& major, double& minor) {
    tested_->GetCost(major, minor);
    double x = 0;
    double y = 0;
    pattern_->GetCost(x, y);
    major += x;
    minor += y + 250;  // so that the cost sort puts pattern matches after cheaper conditions
    if (escape_) {
        escape_->GetCost(x, y);
        major += x;
        minor += y;
    }
}

void SQLRSSCLike::Accept(SQLVisitor& visitor) {
    tested_->Accept(visitor);
    pattern_->Accept(visitor);
    if (escape_) escape_->Accept(visitor);
    visitor.Visit(*this);
}

void SQLRSSCLike::GetColumnRefs(int level, int mode, pSQLRSSCColumnRefList& list) {
    tested_->GetColumnRefs(level, mode, list);
    pattern_->GetColumnRefs(level, mode, list);
    if (escape_) escape_->GetColumnRefs(level, mode, list);
}

// The escape is not asked.
SQLTruthSet SQLRSSCLike::GetNullifiedBehaviour(int level, const SQLColumnRanges& ranges) {
    const int tested = tested_->GetNullifiedBehaviour(level, ranges);
    // NULL on either side makes the LIKE UNKNOWN, so one operand that is certainly NULL settles
    // the answer. TRUE is then not in the set, and a caller may treat the condition as rejecting
    // these rows.
    if (tested == kCertainlyNull) return kTruthUnknown;
    const int pattern = pattern_->GetNullifiedBehaviour(level, ranges);
    if (pattern == kCertainlyNull) return kTruthUnknown;
    if (tested == kNeverNull && pattern == kNeverNull) return kTruthFalse | kTruthTrue;
    return kTruthFalse | kTruthTrue | kTruthUnknown;
}

SQLSearchCondPtr SQLRSSCLike::SimplifySubqueries(SQLSearchCondPtr self) {
    tested_->SimplifySubqueries();
    pattern_->SimplifySubqueries();
    if (escape_) escape_->SimplifySubqueries();
    return self;
}

void SQLRSSCLike::CRefs2ParameterRefs(int level, const SQLColumnIdList& columns, const pSQLParameterList& parameters) {
    replace_column_refs(tested_, level, columns, parameters);
    replace_column_refs(pattern_, level, columns, parameters);
    if (escape_) replace_column_refs(escape_, level, columns, parameters);
}

void SQLRSSCLike::Print() const {
    SQLLogger& log = SQLLogger::Instance();
    const bool on = log.GetFlags() != 0;
    if (on) {
        log.WriteString(ansi_ != 0 ? "ansi" : "regexp");
        log.WriteString(" Like:");
        log.NewLine();
        log.Indent();
    }
    // The operands are printed whatever the flags say. Only this condition's own text depends on
    // `on`.
    tested_->Print();
    pattern_->Print();
    if (escape_) escape_->Print();
    if (on) {
        log.NewLine();
        log.Unindent();
    }
}

// --- IS NULL

SQLRSSCIsNull::SQLRSSCIsNull(SQLValueExprPtr operand) : operand_(std::move(operand)) {}

SQLSearchCondPtr SQLRSSCIsNull::Clone(SQLCloneContext context) const {
    return std::make_unique<SQLRSSCIsNull>(operand_->Clone(context));
}

void SQLRSSCIsNull::GetValueStore(SQLPrepareContext& context) {
    operand_store_ = operand_->GetValueStore(context);
}

// The operand's NULL becomes a definite answer here, so UNKNOWN cannot come out of this condition.
SQLTruthValue SQLRSSCIsNull::Evaluate() {
    operand_->Evaluate();
    return operand_store_->IsNullValue() ? kTruthTrue : kTruthFalse;
}

void SQLRSSCIsNull::Reset() {
    operand_->Reset();
}

void SQLRSSCIsNull::GetCost(double& major, double& minor) {
    operand_->GetCost(major, minor);
}

void SQLRSSCIsNull::Accept(SQLVisitor& visitor) {
    operand_->Accept(visitor);
    visitor.Visit(*this);
}

void SQLRSSCIsNull::GetColumnRefs(int level, int mode, pSQLRSSCColumnRefList& list) {
    operand_->GetColumnRefs(level, mode, list);
}

SQLTruthSet SQLRSSCIsNull::GetNullifiedBehaviour(int level, const SQLColumnRanges& ranges) {
    switch (operand_->GetNullifiedBehaviour(level, ranges)) {
        // Unlike LIKE, an operand that is certainly NULL makes this condition TRUE, so it accepts
        // the NULL-filled rows of an outer join.
        case kCertainlyNull: return kTruthTrue;
        case kNeverNull: return kTruthFalse;
        default: return kTruthFalse | kTruthTrue;
    }
}

SQLSearchCondPtr SQLRSSCIsNull::SimplifySubqueries(SQLSearchCondPtr self) {
    operand_->SimplifySubqueries();
    return self;
}

void SQLRSSCIsNull::CRefs2ParameterRefs(int level, const SQLColumnIdList& columns,
                                        const pSQLParameterList& parameters) {
    replace_column_refs(operand_, level, columns, parameters);
}

void SQLRSSCIsNull::Print() const {
    SQLLogger& log = SQLLogger::Instance();
    const bool on = log.GetFlags() != 0;
    if (on) {
        log.WriteString("Is Null:");
        log.NewLine();
        log.Indent();
    }
    operand_->Print();
    if (on) {
        log.NewLine();
        log.Unindent();
    }
}

bool sql_like_escapes_read_alike(const SQLRSSCLike& like) {
    if (!like.IsAnsi() || like.Escape() == nullptr) return true;
    const auto* pattern = dynamic_cast<const SQLRSSCStringConst*>(&like.Pattern());
    const auto* escape = dynamic_cast<const SQLRSSCStringConst*>(like.Escape());
    // The cast gives null for anything but a string constant. Such a pattern or escape is not
    // known before the run, so the cautious answer is false.
    if (!pattern || !escape) return false;
    const std::string_view escape_text = escape->GetValue().GetBytes();
    if (escape_text.size() != 1) return false;
    const std::string_view text = pattern->GetValue().GetBytes();
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != escape_text.front()) continue;
        // Steps on to the escaped character, and the loop's own increment then passes it, so it is
        // not taken for a new escape. With escape `!`, `a!%b` and `!!` pass, `a!b` fails on the
        // `b`, and `ab!` fails because nothing follows the escape.
        if (++at == text.size()) return false;
        if (text[at] != '%' && text[at] != '_' && text[at] != escape_text.front()) return false;
    }
    return true;
}

}  // namespace tarv
