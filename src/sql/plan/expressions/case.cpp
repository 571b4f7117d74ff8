/*
 * Implements the plan side of simple CASE, searched CASE and COALESCE on one shared list of
 * clauses. A clause pairs a result with a WHEN operand, a WHEN condition or, for COALESCE,
 * nothing; a null result stands for the NULL literal. The base class resolves names, checks array
 * depths and combines the result types for all three forms, skipping the parts a form lacks. The
 * simple form also brings its operand and WHEN operands to one comparison type. Each form then
 * builds its own evaluable counterpart from the resolved parts.
 */
#include "sql/plan/expressions/case.h"

#include <optional>
#include <string>

#include "sql/base/exceptions.h"
#include "sql/exec/expressions/case.h"
#include "sql/plan/conditions/comparison_types.h"
#include "sql/plan/expressions/dump.h"

namespace tarv {

namespace {

// Passes a NULL literal on as a null pointer, so the evaluable clause marks it the same way as the
// plan does.
SQLValueExprPtr create_optional(const SQLVTSCValueExprPtr& expression, const SQLVTCreateRSContext& context) {
    return expression != nullptr ? expression->CreateRS(context) : nullptr;
}

// The expression is asked to dump itself even without a trace log; only the literal "NULL" needs
// the log here.
void dump_optional(const SQLVTSCValueExprPtr& expression) {
    if (expression != nullptr) {
        expression->Dump();
    } else if (SQLLogger* log = sql_dump_log()) {
        *log << "NULL";
    }
}

}  // namespace

SQLVTSCCaseWhenClause::SQLVTSCCaseWhenClause(SQLVTSCValueExprPtr when_operand, SQLVTSCValueExprPtr result)
    : when_operand(std::move(when_operand)), result(std::move(result)) {
    // The parameter hides the member and has already been moved from, so the line must be read
    // through `this->`.
    lineNumber = this->when_operand != nullptr ? this->when_operand->lineNumber : 0;
}

SQLVTSCCaseWhenClause::SQLVTSCCaseWhenClause(SQLVTSCSearchCondPtr when_condition, SQLVTSCValueExprPtr result)
    : when_condition(std::move(when_condition)), result(std::move(result)) {
    lineNumber = this->when_condition != nullptr ? this->when_condition->lineNumber : 0;
}

// Serves clauses without a test, such as the arguments of COALESCE, and is the starting point of
// `Clone`. A NULL argument has no line to offer, so the clause gets 0.
SQLVTSCCaseWhenClause::SQLVTSCCaseWhenClause(SQLVTSCValueExprPtr result) : result(std::move(result)) {
    lineNumber = this->result != nullptr ? this->result->lineNumber : 0;
}

SQLVTSCCaseWhenClausePtr SQLVTSCCaseWhenClause::Clone() const {
    // Starts from the form without a test and then fills in whichever WHEN part exists, so one
    // path copies all kinds of clause.
    auto copy = std::make_unique<SQLVTSCCaseWhenClause>(sql_clone(result));
    copy->when_operand = sql_clone(when_operand);
    copy->when_condition = sql_clone(when_condition);
    copy->lineNumber = 0;
    return copy;
}

SQLVTSCCaseWhenClauseListPtr SQLVTSCCaseWhenClauseList::Clone() const {
    auto copy = std::make_unique<SQLVTSCCaseWhenClauseList>();
    for (const SQLVTSCCaseWhenClausePtr& clause : clauses) copy->Append(clause->Clone());
    return copy;
}

// `clauses` must not be null, as the methods below use it unchecked. `operand` and `else_result`
// may be null here.
SQLVTSCCase::SQLVTSCCase(SQLVTSCValueExprPtr operand, SQLVTSCCaseWhenClauseListPtr clauses,
                         SQLVTSCValueExprPtr else_result)
    : operand(std::move(operand)), clauses(std::move(clauses)), else_result(std::move(else_result)) {}

// Pushes the cast down into the results and leaves the CASE itself in place, so each branch
// delivers the requested type. NULL results have nothing to cast and stay null. WHEN parts are
// untouched, since their type does not affect the value.
SQLVTSCValueExprPtr SQLVTSCCase::Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t) {
    for (SQLVTSCCaseWhenClausePtr& clause : *clauses)
        if (clause->result != nullptr) sql_cast(clause->result, type, 1);
    if (else_result != nullptr) sql_cast(else_result, type, 1);
    return self;
}

// Narrows the types to those that all non-NULL results can share and overwrites `flags` with them,
// despite the method's name. For THEN a, THEN NULL, ELSE b, the types of a are taken first, the
// NULL is passed over, and the types of b narrow them.
void SQLVTSCCase::AddTypeFlags(SQLVTTypeFlags& flags) {
    std::optional<SQLVTTypeFlags> combined;
    auto combine = [&](SQLVTSCValueExpr& result) {
        const SQLVTTypeFlags types = result.GetTypeFlags();
        if (!combined)
            combined = types;
        else
            combined->IntersectPromoting(types);
    };
    for (SQLVTSCCaseWhenClausePtr& clause : *clauses)
        if (clause->result != nullptr) combine(*clause->result);
    if (else_result != nullptr) combine(*else_result);
    // With nothing but NULL results there is no combination, and `flags` keeps what the caller
    // passed in. The emptiness test below then applies to that value.
    if (combined) flags = *combined;
    if (flags.IsEmpty())
        RaiseSyntaxError("42T27",
                         std::string("Type conflict on result expressions of ") + GetCaseName() + " expression");
}

// Reports an internal error instead of descending into the parts, so renumbering must not be sent
// to a CASE.
void SQLVTSCCase::MapColumnIds(int32_t, const SQLVTColumnIdRangeList&) {
    sql_internal_error(kValueExpressionSource, __LINE__, "SQLVTSCCase::MapColumnIds() called");
}

SQLVTSCValueExprPtr SQLVTSCCase::ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                              uint32_t flags, const SQLWhereUsedHook* hook, int32_t) {
    // The operand and the WHEN parts only decide which branch is taken, so the permissions for
    // multi-language strings and blobs are withheld from them. The results become the value of the
    // CASE and therefore get the caller's flags unchanged.
    const uint32_t part_flags = flags & ~static_cast<uint32_t>(kMapMLStringAsIs | kMapBlobAllowed);
    if (operand != nullptr) sql_resolve_names(operand, scopes, data, part_flags, hook, 1);
    for (SQLVTSCCaseWhenClausePtr& clause : *clauses) {
        if (clause->when_operand != nullptr) {
            sql_resolve_names(clause->when_operand, scopes, data, part_flags, hook, 1);
        } else if (clause->when_condition != nullptr) {
            // A fresh map for each condition, because `ResolveNames` expects an empty one on
            // entry. Its content is not read.
            CompnrRestrictionMap unread;
            sql_resolve_names(clause->when_condition, scopes, data, part_flags, unread, hook);
            // A condition that resolution used up for company restrictions would leave the clause without its
            // test, and those restrictions mean nothing inside a CASE.
            if (clause->when_condition == nullptr)
                throw SQLExUnsupported("Company number restriction in a condition of a CASE expression");
        }
        if (clause->result != nullptr) sql_resolve_names(clause->result, scopes, data, flags, hook, 1);
    }
    if (else_result != nullptr) sql_resolve_names(else_result, scopes, data, flags, hook, 1);
    return self;
}

// Answers the first depth other than -1, looking at ELSE before the THEN results in order. With
// ELSE at -1 and THEN results at -1 and 1, the answer is 1. Whether the results agree is not
// tested here but in `CheckArrayUse`.
int32_t SQLVTSCCase::GetDepth() const {
    if (else_result != nullptr && else_result->GetDepth() != -1) return else_result->GetDepth();
    for (const SQLVTSCCaseWhenClausePtr& clause : *clauses)
        if (clause->result != nullptr && clause->result->GetDepth() != -1) return clause->result->GetDepth();
    return -1;
}

bool SQLVTSCCase::EqualsCase(const SQLVTSCCase& other) const {
    // Compares the text of the names, which keeps the forms apart before their parts are compared.
    if (std::string_view(GetCaseName()) != other.GetCaseName()) return false;
    if (operand != nullptr && !sql_same_expression(operand.get(), other.operand.get())) return false;
    if (clauses->Count() != other.clauses->Count()) return false;
    for (int32_t n = 0; n < clauses->Count(); ++n) {
        const SQLVTSCCaseWhenClause& mine = (*clauses)[n];
        const SQLVTSCCaseWhenClause& theirs = (*other.clauses)[n];
        if (mine.when_operand != nullptr) {
            if (!sql_same_expression(mine.when_operand.get(), theirs.when_operand.get())) return false;
        } else if (mine.when_condition != nullptr) {
            // Conditions are not compared, so two searched CASEs with the same number of clauses,
            // at least one, count as different even when written alike.
            return false;
        }
        // For COALESCE this is the only test per clause, and it goes by position: the same
        // arguments in another order do not match.
        if (!sql_same_expression(mine.result.get(), theirs.result.get())) return false;
    }
    return sql_same_expression(else_result.get(), other.else_result.get());
}

// Visits the parts that are present in source order: operand, then each clause's WHEN part and
// result, then ELSE. It is a template because the parts are of two unrelated kinds, expressions
// and conditions, so the visitor must accept both. Being defined here, it can only be instantiated
// from this source file.
template <class Visit>
void SQLVTSCCase::ForEachPart(Visit visit) {
    if (operand != nullptr) visit(*operand);
    for (SQLVTSCCaseWhenClausePtr& clause : *clauses) {
        if (clause->when_operand != nullptr)
            visit(*clause->when_operand);
        else if (clause->when_condition != nullptr)
            visit(*clause->when_condition);
        if (clause->result != nullptr) visit(*clause->result);
    }
    if (else_result != nullptr) visit(*else_result);
}

// Checks the parts on their own only. That the results fit together is established in
// `AddTypeFlags`, and the simple form adds the comparison of its operands.
void SQLVTSCCase::CheckTypes() {
    ForEachPart([](auto& part) { part.CheckTypes(); });
}

void SQLVTSCCase::CheckArrayUse() {
    // The parts come first, so an error inside one of them is raised before the depths are
    // compared with each other.
    ForEachPart([](auto& part) { part.CheckArrayUse(); });

    const std::string name = GetCaseName();
    const std::string mixed_results = "All result expressions of a " + name +
                                      " expression must be non-array values or array values of the same depth";
    // The 0 for a missing operand is only a filler: the forms without an operand have no WHEN
    // operands to compare with it.
    const int32_t operand_depth = operand != nullptr ? operand->GetDepth() : 0;
    // Set by the first result that is not NULL; later ones must equal it. With THEN at depth 1,
    // THEN NULL and ELSE at depth 0, the NULL is skipped and the error is raised at the ELSE
    // expression.
    std::optional<int32_t> result_depth;
    for (const SQLVTSCCaseWhenClausePtr& clause : *clauses) {
        if (clause->when_operand != nullptr && clause->when_operand->GetDepth() != operand_depth)
            clause->RaiseSyntaxError("42I48", "The CASE operand of a " + name +
                                                  " expression and all WHEN operands must be non-array values or "
                                                  "array values of the same depth");
        // Must follow the WHEN test above, which applies to clauses with a NULL result too.
        if (clause->result == nullptr) continue;
        if (!result_depth)
            result_depth = clause->result->GetDepth();
        else if (clause->result->GetDepth() != *result_depth)
            clause->RaiseSyntaxError("42I48", mixed_results);
    }
    // When every THEN is NULL there is no depth to compare with, and ELSE may have any.
    if (else_result != nullptr && result_depth && else_result->GetDepth() != *result_depth)
        else_result->RaiseSyntaxError("42I48", mixed_results);
}

// Writes one line per clause and a closing ELSE line, which reads "ELSE NULL" when there is no
// ELSE expression. The log is fetched anew for each piece, while the parts are dumped regardless
// of it.
void SQLVTSCCase::DumpClauses() const {
    for (const SQLVTSCCaseWhenClausePtr& clause : *clauses) {
        if (SQLLogger* log = sql_dump_log()) *log << "WHEN ";
        if (clause->when_operand != nullptr)
            clause->when_operand->Dump();
        else if (clause->when_condition != nullptr)
            clause->when_condition->Dump();
        if (SQLLogger* log = sql_dump_log()) *log << " THEN ";
        dump_optional(clause->result);
        if (SQLLogger* log = sql_dump_log()) *log << sql_endl;
    }
    if (SQLLogger* log = sql_dump_log()) *log << "ELSE ";
    dump_optional(else_result);
    if (SQLLogger* log = sql_dump_log()) *log << sql_endl;
}

// The simple form needs its operand: building, dumping and type checking use it without a null
// test.
SQLVTSCSimpleCase::SQLVTSCSimpleCase(SQLVTSCValueExprPtr operand, SQLVTSCCaseWhenClauseListPtr clauses,
                                     SQLVTSCValueExprPtr else_result)
    : SQLVTSCCase(std::move(operand), std::move(clauses), std::move(else_result)) {}

SQLVTSCValueExprPtr SQLVTSCSimpleCase::Clone() const {
    SQLVTSCValueExprPtr operand_copy = sql_clone(operand);
    SQLVTSCCaseWhenClauseListPtr clauses_copy = clauses->Clone();
    return std::make_unique<SQLVTSCSimpleCase>(std::move(operand_copy), std::move(clauses_copy),
                                               sql_clone(else_result));
}

SQLValueExprPtr SQLVTSCSimpleCase::CreateRS(const SQLVTCreateRSContext& context) const {
    SQLValueExprPtr evaluable_operand = operand->CreateRS(context);
    SQLRSSCCase::WhenClauses evaluable_clauses;
    for (const SQLVTSCCaseWhenClausePtr& clause : *clauses) {
        SQLRSSCCase::WhenClause evaluable;
        evaluable.result = create_optional(clause->result, context);
        // Each clause must hold a WHEN operand here; only the result may be missing. The
        // `condition` member of the evaluable clause is left unset.
        evaluable.when = clause->when_operand->CreateRS(context);
        evaluable_clauses.push_back(std::move(evaluable));
    }
    SQLValueExprPtr otherwise = create_optional(else_result, context);
    return std::make_unique<SQLRSSCSimpleCase>(std::move(evaluable_operand), std::move(evaluable_clauses),
                                               std::move(otherwise));
}

void SQLVTSCSimpleCase::Dump() const {
    if (SQLLogger* log = sql_dump_log()) *log << "SimpleCase(" << sql_endl << sql_indent << "CASE ";
    operand->Dump();
    if (SQLLogger* log = sql_dump_log()) *log << sql_endl;
    DumpClauses();
    if (SQLLogger* log = sql_dump_log()) *log << sql_unindent << ")";
}

// Finds one type in which the operand can be compared with every WHEN operand and casts them all
// to it. The types are read after the base check has run on the parts and before any cast changes
// them.
void SQLVTSCSimpleCase::CheckTypes() {
    SQLVTSCCase::CheckTypes();
    const SQLVTTypeFlags operand_types = operand->GetTypeFlags();
    SQLVTTypeFlags when_types;
    // Starts with all types allowed, so the first WHEN operand alone decides what remains after
    // the first round.
    when_types.SetAll();
    for (SQLVTSCCaseWhenClausePtr& clause : *clauses) {
        const SQLVTTypeFlags types = clause->when_operand->GetTypeFlags();
        // Tests each WHEN operand separately so that the error carries its own line. The
        // intersection alters the object it is called on, hence the temporary copy: `types` is
        // needed unaltered below.
        if (SQLVTTypeFlags(types).IntersectPromoting(operand_types).IsEmpty())
            clause->when_operand->RaiseSyntaxError(
                "42T27", "When operand is not comparable with case operand in case expression");
        when_types.IntersectPromoting(types);
    }
    const std::optional<uint32_t> type = sql_comparison_type(operand_types, when_types);
    // Reached when each WHEN operand fits the operand by itself but no single type serves them
    // all; the error is then raised at the operand.
    if (!type)
        operand->RaiseSyntaxError("42T27", "Case operand is not comparable with each when operand in case expression");
    for (SQLVTSCCaseWhenClausePtr& clause : *clauses) sql_cast(clause->when_operand, *type, 1);
    sql_cast(operand, *type, 1);
}

// Hands the base a null operand, which is why the shared methods test for one.
SQLVTSCSearchedCase::SQLVTSCSearchedCase(SQLVTSCCaseWhenClauseListPtr clauses, SQLVTSCValueExprPtr else_result)
    : SQLVTSCCase(nullptr, std::move(clauses), std::move(else_result)) {}

SQLVTSCValueExprPtr SQLVTSCSearchedCase::Clone() const {
    // A WHEN condition that holds EXISTS or IN over a subquery cannot be copied, so cloning such a
    // CASE raises SQLExUnsupported.
    SQLVTSCCaseWhenClauseListPtr clauses_copy = clauses->Clone();
    return std::make_unique<SQLVTSCSearchedCase>(std::move(clauses_copy), sql_clone(else_result));
}

SQLValueExprPtr SQLVTSCSearchedCase::CreateRS(const SQLVTCreateRSContext& context) const {
    SQLRSSCCase::WhenClauses evaluable_clauses;
    for (const SQLVTSCCaseWhenClausePtr& clause : *clauses) {
        SQLRSSCCase::WhenClause evaluable;
        evaluable.result = create_optional(clause->result, context);
        // Relies on `ResolveNames` having refused a condition that was used up, so the pointer is
        // set here.
        evaluable.condition = clause->when_condition->CreateRS(context);
        evaluable_clauses.push_back(std::move(evaluable));
    }
    SQLValueExprPtr otherwise = create_optional(else_result, context);
    return std::make_unique<SQLRSSCSearchedCase>(std::move(evaluable_clauses), std::move(otherwise));
}

void SQLVTSCSearchedCase::Dump() const {
    if (SQLLogger* log = sql_dump_log()) *log << "SearchedCase(" << sql_endl << sql_indent << "CASE ";
    DumpClauses();
    if (SQLLogger* log = sql_dump_log()) *log << sql_unindent << ")";
}

// Each argument is a clause with only a result, and there is no ELSE. The shared depth, type and
// cast code therefore treats the arguments like the THEN results of a CASE.
SQLVTSCCoalesce::SQLVTSCCoalesce(SQLVTSCCaseWhenClauseListPtr clauses)
    : SQLVTSCCase(nullptr, std::move(clauses), nullptr) {}

SQLVTSCValueExprPtr SQLVTSCCoalesce::Clone() const {
    return std::make_unique<SQLVTSCCoalesce>(clauses->Clone());
}

SQLValueExprPtr SQLVTSCCoalesce::CreateRS(const SQLVTCreateRSContext& context) const {
    // COALESCE(NULL, a, NULL, b) yields the two arguments a and b in that order; with nothing but
    // NULLs the list is empty.
    std::vector<SQLValueExprPtr> arguments;
    // A NULL argument never gives the value, so it has no evaluable counterpart.
    for (const SQLVTSCCaseWhenClausePtr& clause : *clauses)
        if (clause->result != nullptr) arguments.push_back(clause->result->CreateRS(context));
    return std::make_unique<SQLRSSCCoalesce>(std::move(arguments));
}

void SQLVTSCCoalesce::Dump() const {
    if (SQLLogger* log = sql_dump_log()) *log << "COALESCE(" << sql_endl << sql_indent;
    for (const SQLVTSCCaseWhenClausePtr& clause : *clauses) {
        // NULL arguments do appear in the trace, although `CreateRS` drops them.
        dump_optional(clause->result);
        if (SQLLogger* log = sql_dump_log()) *log << sql_endl;
    }
    if (SQLLogger* log = sql_dump_log()) *log << sql_unindent << ")";
}

}  // namespace tarv
