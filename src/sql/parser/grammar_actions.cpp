/*
 * Builds the plan objects of a SQL statement bottom-up on the object stack of the parse context. A
 * typical action pops its operands, last pushed first, joins them in one node with a source line
 * and pushes that node for the action of the enclosing construct. An absent optional part takes up
 * an entry as null, so that the number of pops stays fixed. Besides the stack, the actions share
 * the subquery level, the set-function marks of each level, the line noted at the start of a
 * construct and the current hints. Input that breaks a rule ends the action with a syntax error
 * that carries a state and a line.
 */
#include "sql/parser/grammar_actions.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/client/schema.h"
#include "sql/parser/literals.h"
#include "sql/plan/conditions/comparison.h"
#include "sql/plan/conditions/connectives.h"
#include "sql/plan/conditions/range.h"
#include "sql/plan/conditions/refers.h"
#include "sql/plan/conditions/subquery_conditions.h"
#include "sql/plan/expressions/case.h"
#include "sql/plan/expressions/cast.h"
#include "sql/plan/expressions/constants.h"
#include "sql/plan/expressions/date_time_functions.h"
#include "sql/plan/expressions/dyadic_operators.h"
#include "sql/plan/expressions/enum_description.h"
#include "sql/plan/expressions/fold.h"
#include "sql/plan/expressions/identifier.h"
#include "sql/plan/expressions/indexing.h"
#include "sql/plan/expressions/ml_functions.h"
#include "sql/plan/expressions/parameter_ref.h"
#include "sql/plan/expressions/row_value_constr.h"
#include "sql/plan/expressions/scalar_subquery.h"
#include "sql/plan/expressions/set_func_spec.h"
#include "sql/plan/expressions/substr.h"
#include "sql/plan/expressions/text_content.h"
#include "sql/plan/expressions/trim.h"
#include "sql/plan/expressions/value_expr_list.h"
#include "sql/plan/nodes/group.h"
#include "sql/plan/nodes/hints.h"
#include "sql/plan/nodes/multi_join.h"
#include "sql/plan/nodes/select_list.h"
#include "sql/plan/nodes/sort.h"
#include "sql/plan/nodes/table.h"
#include "sql/plan/nodes/union.h"
#include "sql/plan/parse/join_reference.h"
#include "sql/plan/parse/parse_state.h"
#include "sql/plan/parse/predicates.h"
#include "sql/plan/parse/query_assembly.h"
#include "sql/plan/parse/table_reference.h"
#include "util/calendar.h"
#include "util/strings.h"

namespace tarv {
namespace {

/// Parse flag: a select item whose name ends in "(n)" stays a value expression.
constexpr uint32_t kParseIndexedNames = 0x40;
/// Parse flag: a table repeated exactly in one FROM clause is dropped.
constexpr uint32_t kParseDropRepeatedTables = 0x1;

/// An object-stack entry for what is no plan object of its own: the GROUP BY list and the REFERS TO path.
template <class T>
class Holder : public SQLVTObject {
public:
    // Belongs to the stack entry until the consuming action moves it out.
    T value;
};
/// The owning array of identifiers of a GROUP BY list or a REFERS TO path.
using pSQLVTSCIdentifierDelArray = Holder<std::vector<std::unique_ptr<SQLVTSCIdentifier>>>;

// Takes the top entry over from the stack, so several pops have to be written in the reverse of
// the push order. The result may be null where the entry stands for an absent part.
template <class T>
std::unique_ptr<T> pop(SQLParseContext& context) {
    return context.Objects().PopAs<T>();
}

// Borrows the top entry, which stays on the stack. The cast is unchecked and the pointer is
// dereferenced, so the top must be a non-null object of type T.
template <class T>
T& top(SQLParseContext& context) {
    return *static_cast<T*>(context.Objects().Top());
}

// Writes the line into the object before handing it over, so the object must not be null; null
// entries go through the overload without a line.
template <class T>
void push(SQLParseContext& context, std::unique_ptr<T> object, int32_t line) {
    object->lineNumber = line;
    context.Objects().Push(std::move(object));
}

// Leaves lineNumber untouched, which suits null entries and finished nodes that already carry
// their line.
void push(SQLParseContext& context, std::unique_ptr<SQLVTObject> object) {
    context.Objects().Push(std::move(object));
}

// Callers rely on this never returning: they go on to use the tested value right after the check,
// with no else branch.
[[noreturn]] void raise(std::string_view state, std::string message, int32_t line) {
    throw SQLExSyntaxError(state, std::move(message), line);
}

int32_t current(SQLParseContext& context) {
    return context.CurrentLine();
}

// The pair of marks for the subquery level being parsed. A subquery inside a select list thus has
// its own pair and leaves that of the enclosing block alone. A level beyond the array makes at()
// throw.
std::array<bool, 2>& marks(SQLParseContext& context) {
    return context.set_function_marks.at(static_cast<size_t>(context.SubqueryLevel()));
}

// Hint actions reach the hints through sql_current_hints() and not through the stack, so
// sql_gram_hint_start must have run before them.
SQLHints& current_hints() {
    return *sql_current_hints()->GetHints();
}

/// NOT around `condition` when `negated`, at its line.
SQLVTSCSearchCondPtr negate(SQLVTSCSearchCondPtr condition, int32_t negated) {
    if (negated == 0) return condition;
    // Read before the move, which leaves the pointer null. The actions below copy a line into a
    // local variable for the same reason.
    int32_t line = condition->lineNumber;
    auto result = std::make_unique<SQLVTSCNot>(std::move(condition));
    result->lineNumber = line;
    return result;
}

}  // namespace

// Holds the place of an optional part that was left out, such as an alias or GROUP BY; the
// consuming action then pops a null pointer.
void sql_gram_push_null(SQLParseContext& context) {
    push(context, nullptr);
}

// Statements, queries and select lists.

void sql_gram_select_statement(SQLParseContext& context, int32_t prepared) {
    // Each pop is a statement of its own because that fixes the order: hints, ORDER BY list,
    // query. As arguments of a single call they could be evaluated in any order.
    auto hints = pop<SQLVTHints>(context);
    auto order = pop<SQLVTSortSpecList>(context);
    auto query = pop<SQLVTNode>(context);
    push(context, sql_make_query_statement(std::move(query), std::move(order), prepared, std::move(hints)));
}

// Changes the sort list in place and needs a real list on top, not the null placeholder.
void sql_gram_set_retry(SQLParseContext& context, int32_t kind) {
    top<SQLVTSortSpecList>(context).SetRetryKind(kind);
}

// The first item opens the list: it is popped, an empty list is pushed, and the item is added to
// what is now the top. Later items find that list beneath them and join it. The other list actions
// with an append flag work the same way.
void sql_gram_sort_spec_list(SQLParseContext& context, bool append) {
    auto spec = pop<SQLVTSortSpec>(context);
    if (!append) push(context, std::make_unique<SQLVTSortSpecList>(), 0);
    top<SQLVTSortSpecList>(context).Add(std::move(spec));
}

void sql_gram_sort_spec_name(SQLParseContext& context, int32_t direction) {
    auto name = pop<SQLVTSCIdentifier>(context);
    push(context, std::make_unique<SQLVTSortSpec>(name->GetLookupName(), direction), name->lineNumber);
}

// The constant's value takes the place of a name: ORDER BY 2 makes a specification for 2 and not
// for a column name.
void sql_gram_sort_spec_number(SQLParseContext& context, int32_t direction) {
    auto number = pop<SQLVTSCIntegerConst>(context);
    push(context, std::make_unique<SQLVTSortSpec>(number->GetValue(), direction, nullptr), number->lineNumber);
}

// Zero and negative numbers are refused, so 1 is the smallest limit that reaches the tree data.
// The limit is kept there, and nothing goes back on the stack.
void sql_gram_row_count_constant(SQLParseContext& context) {
    auto number = pop<SQLVTSCIntegerConst>(context);
    if (number->GetValue() < 1)
        raise("QP050", "Invalid maximum rows value: " + std::to_string(number->GetValue()), number->lineNumber);
    context.TreeData().SetSetSize(number->GetValue());
}

// The value is not known during the parse, so there is no range check as for a constant. The
// parameter is given the integer type and noted in the tree data as the source of the limit.
void sql_gram_row_count_parameter(SQLParseContext& context) {
    auto name = pop<SQLVTSCIdentifier>(context);
    SQLParameter& parameter = context.TreeData().GetNamedParameter(name->GetText());
    parameter.SetType(QUARL_INTEGER, 0, 1);
    context.TreeData().SetSetSizeParameter(parameter);
}

// The right query was pushed last and so comes off first. FOR UPDATE on either side is refused
// before the two are joined.
void sql_gram_union(SQLParseContext& context, int32_t all) {
    auto right = pop<SQLVTNode>(context);
    auto left = pop<SQLVTNode>(context);
    if (left->IsForUpdate() || right->IsForUpdate())
        raise("42I72", "A query in a UNION cannot be a FOR UPDATE query", current(context));
    int32_t line = left->lineNumber;
    push(context, std::make_unique<SQLVTUnion>(std::move(left), std::move(right), all != 0), line);
}

// Takes six entries in the reverse of select list, FROM, WHERE, GROUP BY, HAVING, hints. All six
// must be on the stack, with null for a clause left out; one too few would shift every part to the
// wrong variable.
void sql_gram_query_specification(SQLParseContext& context, int32_t distinct, int32_t for_update) {
    auto hints = pop<SQLVTHints>(context);
    auto having = pop<SQLVTSCSearchCond>(context);
    auto grouping = pop<pSQLVTSCIdentifierDelArray>(context);
    auto where = pop<SQLVTSCSearchCond>(context);
    auto from = pop<SQLVTMultiJoin>(context);
    auto list = pop<SQLVTSelectList>(context);
    std::unique_ptr<SQLVTGroupByList> group_by;
    // Without GROUP BY the list stays null. Otherwise the identifiers move from the stack's holder
    // into the plan's own list.
    if (grouping != nullptr) group_by = std::make_unique<SQLVTGroupByList>(std::move(grouping->value));
    SQLVTNodePtr query =
        sql_make_query_specification(distinct, for_update, std::move(list), std::move(from), std::move(where),
                                     std::move(group_by), std::move(having), std::move(hints));
    push(context, std::move(query), context.construct_start_line);
}

// Clears the marks of this level, so that set functions of an earlier block at the same level,
// such as the left side of a UNION, do not count for this one.
void sql_gram_select_start(SQLParseContext& context) {
    context.construct_start_line = current(context);
    marks(context) = {false, false};
}

// Copies the marks into the list once it is complete. A set function met later, as in HAVING,
// still sets a mark but no longer changes the list.
void sql_gram_select_list_end(SQLParseContext& context) {
    SQLVTSelectList& list = top<SQLVTSelectList>(context);
    if (marks(context)[0]) list.hasSetFunction = 1;
    if (marks(context)[1]) list.hasValueSetFunction = 1;
}

void sql_gram_select_list(SQLParseContext& context, bool append) {
    auto item = pop<SQLVTSelectItem>(context);
    if (!append) push(context, std::make_unique<SQLVTSelectList>(), item->lineNumber);
    top<SQLVTSelectList>(context).Add(std::move(item));
}

// The item made with neither a name nor an expression is the form that stands for all columns.
void sql_gram_select_all(SQLParseContext& context) {
    push(context, std::make_unique<SQLVTSelectItem>(), current(context));
}

// Handles a star behind a qualifier. The table's text is cut from the source by means of the two
// tokens, while the qualifier comes from the popped name part; both are lower-cased. Validate runs
// before the part's text is dereferenced.
void sql_gram_select_table_columns(SQLParseContext& context, std::string_view name, std::string_view star) {
    auto part = pop<SQLVTSCIdentifier::String>(context);
    part->Validate();
    int32_t line = current(context);
    SQLVTIdentifierName table{.text = to_lower(context.Scanner().TextFromTo(name, star)),
                              .qualifier = to_lower(*part->GetText()),
                              .column = "*",
                              .line = line};
    push(context, std::make_unique<SQLVTSelectItem>(std::move(table)), line);
}

// The stack holds, from the bottom, the expression, the alias and the host variable. The last two
// may be null, and an empty optional then tells the item that there is none.
void sql_gram_select_value(SQLParseContext& context) {
    auto host_variable = pop<SQLVTSCIdentifier>(context);
    auto alias = pop<SQLVTSCIdentifier>(context);
    auto expression = pop<SQLVTSCValueExpr>(context);
    std::optional<SQLVTNameText> target;
    if (host_variable != nullptr) target = SQLVTNameText{host_variable->GetText(), host_variable->lineNumber};
    std::optional<std::string> alias_text;
    if (alias != nullptr) alias_text = alias->GetText();
    int32_t line = expression->lineNumber;
    // Points into the object that expression owns, or is null if that is no identifier, so it must
    // not be used once expression has been moved.
    SQLVTSCIdentifier* identifier = expression->AsIdentifier();
    // With kParseIndexedNames set, a name such as price(3) is kept as an expression; without the
    // flag the same name becomes a column item like any other.
    bool indexed = (context.Flags() & kParseIndexedNames) != 0 && identifier != nullptr && identifier->EndsWithIndex();
    // A plain column is reduced to its lookup name, and its expression object is freed on return.
    // Anything else moves into the item whole.
    if (identifier != nullptr && !indexed) {
        push(context,
             std::make_unique<SQLVTSelectItem>(identifier->GetLookupName(), std::move(target), std::move(alias_text)),
             line);
    } else {
        push(context,
             std::make_unique<SQLVTSelectItem>(std::move(expression), std::move(target), std::move(alias_text)), line);
    }
}

// Looks for a clash once all tables of the clause are known, and reports it at the duplicate's own
// position. The FROM list stays on the stack.
void sql_gram_from_clause(SQLParseContext& context) {
    const SQLPTTable* duplicate = top<SQLVTMultiJoin>(context).GetDuplicate();
    if (duplicate != nullptr)
        raise("42I01", "Duplicate table name or alias name '" + duplicate->GetName() + "'", duplicate->GetPosition());
}

// With kParseImplicitFrom a null entry takes the place of the clause, so that
// sql_gram_query_specification still finds its six entries. Otherwise this raises an error, which
// quotes the current token if it has any text.
void sql_gram_no_from_clause(SQLParseContext& context) {
    if ((context.Flags() & kParseImplicitFrom) != 0) return sql_gram_push_null(context);
    std::string message = "FROM clause not found where expected.";
    std::string_view found = context.CurrentText();
    if (!found.empty()) message += " Found '" + std::string(found) + "' instead.";
    raise("42I60", message, current(context));
}

void sql_gram_table_reference_list(SQLParseContext& context, bool append) {
    auto reference = pop<SQLPTTableReference>(context);
    if (!append) push(context, std::make_unique<SQLVTMultiJoin>(), reference->lineNumber);
    bool drop_repeated = (context.Flags() & kParseDropRepeatedTables) != 0;
    // A negative result means that a repeated table was dropped. sql_gram_stored_table has already
    // entered that table in the tree data, so the newest entry there has to go as well.
    if (top<SQLVTMultiJoin>(context).AddTable(std::move(reference), drop_repeated) < 0)
        context.TreeData().RemoveLastTable();
}

// The columns are gathered in a Holder, because a bare vector is no SQLVTObject and could not lie
// on the stack.
void sql_gram_grouping_column_list(SQLParseContext& context, bool append) {
    auto column = pop<SQLVTSCIdentifier>(context);
    if (!append) push(context, std::make_unique<pSQLVTSCIdentifierDelArray>(), column->lineNumber);
    top<pSQLVTSCIdentifierDelArray>(context).value.push_back(std::move(column));
}

// Tables, joins, hints, DELETE and UPDATE.

namespace {

// Takes the plan node out of its parse-time wrapper, which is freed on return. The cast is
// unchecked, so the leaf must hold a stored table and not the query of a derived one.
std::unique_ptr<SQLVTTable> take_table(std::unique_ptr<SQLPTTable> leaf) {
    SQLVTNodePtr node = leaf->ReleaseNode();
    return std::unique_ptr<SQLVTTable>(static_cast<SQLVTTable*>(node.release()));
}

}  // namespace

// The table reference lies beneath the condition. Only its table node goes into the plan, and the
// statement type is noted in the tree data of the parse state.
void sql_gram_delete(SQLParseContext& context) {
    auto where = pop<SQLVTSCSearchCond>(context);
    std::unique_ptr<SQLVTTable> table = take_table(pop<SQLPTTable>(context));
    sql_parse_state().tree_data->statement_type = SQLVTreeData::kDelete;
    push(context, sql_make_delete(std::move(table), std::move(where)));
}

// Like DELETE, but with the SET list between the table and the condition on the stack.
void sql_gram_update(SQLParseContext& context) {
    auto where = pop<SQLVTSCSearchCond>(context);
    auto set_clauses = pop<SQLVTSetClauseList>(context);
    std::unique_ptr<SQLVTTable> table = take_table(pop<SQLPTTable>(context));
    sql_parse_state().tree_data->statement_type = SQLVTreeData::kUpdate;
    push(context, sql_make_update(std::move(table), std::move(set_clauses), std::move(where)));
}

void sql_gram_set_clause_list(SQLParseContext& context, bool append) {
    auto clause = pop<SQLVTSetClause>(context);
    if (!append) push(context, std::make_unique<SQLVTSetClauseList>(), 0);
    top<SQLVTSetClauseList>(context).Add(std::move(clause));
}

// The value lies above the column it is assigned to, so it comes off first; the clause takes the
// line of the column.
void sql_gram_set_clause(SQLParseContext& context) {
    auto value = pop<SQLVTSCValueExpr>(context);
    auto column = pop<SQLVTSCIdentifier>(context);
    push(context, std::make_unique<SQLVTSetClause>(column->GetLookupName(), std::move(value)), column->lineNumber);
}

void sql_gram_hint_start(SQLParseContext& context) {
    auto hints = std::make_unique<SQLVTHints>();
    // The raw pointer is taken before the move gives the object to the stack. Later hint actions
    // write through it, so the object must live until the last of them has run.
    sql_set_current_hints(hints.get());
    push(context, std::move(hints), current(context));
}

// Uses the numbers that sql_gram_index_hint_column has gathered. The span borrows the context's
// array and covers just the first index_hint_count entries, so leftovers behind them are not read.
void sql_gram_index_hint(SQLParseContext& context, int32_t direction) {
    auto table = pop<SQLVTSCIdentifier>(context);
    std::span<const int8_t> numbers(context.index_hint_numbers.data(), static_cast<size_t>(context.index_hint_count));
    sql_current_hints()->AddIndexHint(table->GetText(), table->lineNumber, numbers,
                                      static_cast<SQLIndexHint::Order>(direction));
}

void sql_gram_index_hint_column(SQLParseContext& context) {
    auto number = pop<SQLVTSCIntegerConst>(context);
    // Tested before the write, so the count never passes kMaxIndexes, and one number too many is
    // reported as a syntax error that names the limit.
    if (context.index_hint_count >= SQLIndexHint::kMaxIndexes)
        raise("42I43",
              "Maximum number of index hints per table (" + std::to_string(SQLIndexHint::kMaxIndexes) + ") exceeded",
              current(context));
    context.index_hint_numbers.at(static_cast<size_t>(context.index_hint_count++)) =
        static_cast<int8_t>(static_cast<uint8_t>(number->GetValue() & 0xFF));
}

namespace {

/// Refuses a hint that the current clause has already given: `state` and "Multiple <what> hints specified".
void refuse_repeated_hint(SQLParseContext& context, int32_t flag, std::string_view state, std::string_view what) {
    // Has to run before the setter, since a set flag stands for a hint that was given earlier.
    if ((current_hints().GetFlags() & flag) != 0)
        raise(state, "Multiple " + std::string(what) + " hints specified", current(context));
}

/// The size of ARRAY SIZE n or BUFFER n ROWS: repeated, `state`; 0, the next state and "Invalid <what> 0".
int32_t size_hint(SQLParseContext& context, int32_t flag, std::string_view state, std::string_view zero_state,
                  std::string_view what) {
    // Repetition is tested before the value: a second BUFFER hint with size 0 raises 42I38, the
    // state for repetition, and not 42I39, the state for zero.
    auto size = pop<SQLVTSCIntegerConst>(context);
    refuse_repeated_hint(context, flag, state, what);
    if (size->GetValue() == 0)
        raise(zero_state, "Invalid " + std::string(what) + " 0. Size must be greater than or equal to 1",
              size->lineNumber);
    return size->GetValue();
}

}  // namespace

// The value comes from the caller as an argument, so the stack is not touched.
void sql_gram_row_mode_hint(SQLParseContext& context, int32_t first) {
    refuse_repeated_hint(context, SQLHints::kRowMode, "42I34", "row mode");
    current_hints().SetRowMode(first);
}

void sql_gram_array_fetching_hint(SQLParseContext& context, int32_t enabled) {
    refuse_repeated_hint(context, SQLHints::kArrayFetching, "42I35", "array fetching");
    current_hints().SetArrayFetching(enabled);
}

void sql_gram_array_size_hint(SQLParseContext& context) {
    current_hints().SetArrayFetchingSize(
        size_hint(context, SQLHints::kArrayFetchingSize, "42I36", "42I37", "array size"));
}

void sql_gram_buffer_hint(SQLParseContext& context) {
    current_hints().SetBufferSize(size_hint(context, SQLHints::kBufferSize, "42I38", "42I39", "buffer size"));
}

void sql_gram_string_hint(SQLParseContext& context) {
    auto text = pop<SQLVTSCStringConst>(context);
    refuse_repeated_hint(context, SQLHints::kString, "42I40", "string");
    // The temporary std::string gives the setter a zero-terminated text and lives until the call
    // returns.
    current_hints().SetString(std::string(text->GetText()).c_str());
}

// This hint and the "no hints" one carry no value: nothing is popped, and giving them is all there
// is to record.
void sql_gram_ordered_hint(SQLParseContext& context) {
    refuse_repeated_hint(context, SQLHints::kOrdered, "42I41", "ordered");
    current_hints().SetOrdered();
}

void sql_gram_no_hints_hint(SQLParseContext& context) {
    refuse_repeated_hint(context, SQLHints::kNoHints, "42I42", "'no hints'");
    current_hints().SetNoHints();
}

// Marks the table in place on the stack and does nothing for 0. Level 1 passes the test and level
// 2 does not, so a table inside a subquery cannot be selected for update.
void sql_gram_table_for_update(SQLParseContext& context, int32_t for_update) {
    if (for_update == 0) return;
    SQLPTTable& table = top<SQLPTTable>(context);
    if (context.SubqueryLevel() > 1)
        raise("42I56", "Subquery table '" + table.GetName() + "' selected for update", current(context));
    table.SetTableForUpdate();
}

// The name is required here, unlike the alias in sql_gram_stored_table. Its line becomes the
// table's position, which sql_gram_from_clause reports for a duplicate.
void sql_gram_derived_table(SQLParseContext& context) {
    auto name = pop<SQLVTSCIdentifier>(context);
    auto query = pop<SQLVTNode>(context);
    if (query->IsForUpdate()) raise("42I56", "Subquery table selected for update", query->lineNumber);
    auto table = std::make_unique<SQLPTTable>(std::move(query), name->GetText());
    table->SetPosition(name->lineNumber);
    push(context, std::move(table), name->lineNumber);
}

// Takes the line of the left operand. Where that operand is itself a join, the whole chain ends up
// with the line of its first table.
void sql_gram_join(SQLParseContext& context, int32_t join_type) {
    auto condition = pop<SQLVTSCSearchCond>(context);
    auto right = pop<SQLPTTableReference>(context);
    auto left = pop<SQLPTTableReference>(context);
    int32_t line = left->lineNumber;
    push(context, std::make_unique<SQLPTJoin>(join_type, std::move(left), std::move(right), std::move(condition)),
         line);
}

void sql_gram_stored_table(SQLParseContext& context) {
    auto alias = pop<SQLVTSCIdentifier>(context);
    auto name = pop<SQLVTSCIdentifier>(context);
    std::optional<std::string> alias_text;
    // A null alias leaves the optional empty, so the node can tell a table without an alias from
    // one that has it.
    if (alias != nullptr) alias_text = alias->GetText();
    std::unique_ptr<SQLVTTable> table;
    // Only an unknown table becomes a syntax error at the line of its name; other exceptions from
    // the constructor pass through unchanged.
    try {
        table = std::make_unique<SQLVTTable>(name->GetText(), std::move(alias_text));
    } catch (const SQLSchemaExNotExists&) {
        raise("42I04", "Unknown table '" + name->GetText() + "'", name->lineNumber);
    }
    context.TreeData().NewTableParameter(*table);
    table->lineNumber = name->lineNumber;
    // Stays valid after the move below: ownership passes to the SQLPTTable, but the node keeps its
    // address.
    SQLVTTable& node = *table;
    push(context, std::make_unique<SQLPTTable>(std::move(table), false), name->lineNumber);
    context.TreeData().AddTable(node);
}

// Value expressions.

void sql_gram_dyadic(SQLParseContext& context, char op) {
    auto right = pop<SQLVTSCValueExpr>(context);
    auto left = pop<SQLVTSCValueExpr>(context);
    int32_t line = left->lineNumber;
    SQLVTSCValueExprPtr result;
    switch (op) {
        case '+': result = std::make_unique<SQLVTSCAdd>(std::move(left), std::move(right)); break;
        case '-': result = std::make_unique<SQLVTSCSubtract>(std::move(left), std::move(right)); break;
        case '*': result = std::make_unique<SQLVTSCMultiply>(std::move(left), std::move(right)); break;
        case '/': result = std::make_unique<SQLVTSCDivide>(std::move(left), std::move(right)); break;
        case '\\': result = std::make_unique<SQLVTSCModulo>(std::move(left), std::move(right)); break;
        // Any character without a case of its own means concatenation, so a new operator needs its
        // case above this line.
        default: result = std::make_unique<SQLVTSCConcatenate>(std::move(left), std::move(right)); break;
    }
    push(context, std::move(result), line);
}

void sql_gram_cast(SQLParseContext& context, int32_t /*target*/, int32_t type, int32_t length, int32_t fixed) {
    auto operand = pop<SQLVTSCValueExpr>(context);
    int32_t line = operand->lineNumber;
    // sql_gram_cast_length refuses an explicit 0, so 0 stands for STRING with no length. Only a
    // parameter may be cast to that: CAST(? AS STRING) passes, while the same cast of a column
    // raises an error.
    if (!operand->IsParameterRef() && type == QUARL_STRING && length == 0)
        raise("42I00", "STRING type not allowed in CAST", line);
    SQLVTSCCastType target{.type = static_cast<uint32_t>(type), .length = length, .fixed = fixed};
    push(context, std::make_unique<SQLVTSCCast>(std::move(operand), target), line);
}

// Takes the length off the stack and returns it as a plain number, which leaves the operand on top
// for sql_gram_cast.
int32_t sql_gram_cast_length(SQLParseContext& context) {
    auto length = pop<SQLVTSCIntegerConst>(context);
    if (length->GetValue() == 0)
        raise("42I00", "Illegal target string length 0 in CAST specification", current(context));
    return length->GetValue();
}

void sql_gram_extract(SQLParseContext& context, int32_t field) {
    auto operand = pop<SQLVTSCValueExpr>(context);
    int32_t line = operand->lineNumber;
    push(context, std::make_unique<SQLVTSCExtract>(field, std::move(operand)), line);
}

// The language lies above the name on the stack, yet the constructors take it first. Function 0
// and 1 have their own classes, and any other number gives the language check.
void sql_gram_ml_function(SQLParseContext& context, int32_t function) {
    auto language = pop<SQLVTSCValueExpr>(context);
    auto name = pop<SQLVTSCValueExpr>(context);
    int32_t line = name->lineNumber;
    SQLVTSCValueExprPtr result;
    switch (function) {
        case 0: result = std::make_unique<SQLVTSCMLOneLang>(std::move(language), std::move(name)); break;
        case 1: result = std::make_unique<SQLVTSCMLLangOf>(std::move(language), std::move(name)); break;
        default: result = std::make_unique<SQLVTSCMLCheckInLang>(std::move(language), std::move(name)); break;
    }
    push(context, std::move(result), line);
}

// The start and the length are handed on without being looked at, so a null length passes through.
// The operand must not be null, since the node takes its line.
void sql_gram_substring(SQLParseContext& context) {
    auto length = pop<SQLVTSCValueExpr>(context);
    auto start = pop<SQLVTSCValueExpr>(context);
    auto operand = pop<SQLVTSCValueExpr>(context);
    int32_t line = operand->lineNumber;
    push(context, std::make_unique<SQLVTSCSubstr>(std::move(operand), std::move(start), std::move(length)), line);
}

void sql_gram_indexing(SQLParseContext& context) {
    auto index = pop<SQLVTSCValueExpr>(context);
    auto name = pop<SQLVTSCValueExpr>(context);
    int32_t line = name->lineNumber;
    push(context, std::make_unique<SQLVTSCIndexing>(std::move(name), std::move(index)), line);
}

void sql_gram_substr_or_indexing(SQLParseContext& context) {
    auto length = pop<SQLVTSCValueExpr>(context);
    auto arguments = pop<SQLVTSCValueExprList>(context);
    auto name = pop<SQLVTSCValueExpr>(context);
    int32_t count = arguments->Count();
    // One argument or two are accepted: x(1) and x(1,3) pass, while an empty list and x(1,2,3)
    // raise an error with the count.
    if (count < 1 || count > 2)
        raise("42I00", "Incorrect number of arguments (" + std::to_string(count) + ") for substring operator",
              name->lineNumber);
    auto argument = arguments->begin();
    SQLVTSCValueExprPtr first = std::move(*argument);
    SQLVTSCValueExprPtr second;
    // With one argument this stays null, which tells sql_make_substr_or_indexing that there was no
    // second. The iterator still works after the first move, because only the pointer's content
    // left the list.
    if (count == 2) second = std::move(*++argument);
    arguments.reset();
    push(context, sql_make_substr_or_indexing(std::move(name), std::move(first), std::move(second), std::move(length)));
}

// The three operands come off in reverse and are put back in their written order; the node takes
// the line of the first.
void sql_gram_convert_tz(SQLParseContext& context) {
    auto third = pop<SQLVTSCValueExpr>(context);
    auto second = pop<SQLVTSCValueExpr>(context);
    auto first = pop<SQLVTSCValueExpr>(context);
    int32_t line = first->lineNumber;
    push(context, std::make_unique<SQLVTSCConvertTZ>(std::move(first), std::move(second), std::move(third)), line);
}

// Notes a set function for the select list of this level. The mark must be 0 or 1, as at() throws
// for anything else; sql_gram_select_list_end turns 0 into hasSetFunction and 1 into
// hasValueSetFunction.
void sql_gram_mark_set_function(SQLParseContext& context, int32_t mark) {
    marks(context).at(static_cast<size_t>(mark)) = true;
}

// Takes over the line that the query already carries.
void sql_gram_scalar_subquery(SQLParseContext& context) {
    auto query = pop<SQLVTNode>(context);
    int32_t line = query->lineNumber;
    push(context, std::make_unique<SQLVTSCScalarSubquery>(std::move(query)), line);
}

// The list grows from its end: the last argument opens it and earlier ones are put in front. For
// f(a,b,c) it goes [c], [b,c], [a,b,c]. Prepending does not touch the list's line, so it keeps
// that of c.
void sql_gram_argument_list(SQLParseContext& context, bool prepend) {
    if (prepend) {
        auto list = pop<SQLVTSCValueExprList>(context);
        auto argument = pop<SQLVTSCValueExpr>(context);
        list->Prepend(std::move(argument));
        push(context, std::move(list));
        return;
    }
    auto argument = pop<SQLVTSCValueExpr>(context);
    auto list = std::make_unique<SQLVTSCValueExprList>();
    int32_t line = argument->lineNumber;
    list->Append(std::move(argument));
    push(context, std::move(list), line);
}

void sql_gram_trim(SQLParseContext& context, int32_t specification, bool has_from, bool has_specification) {
    auto operand = pop<SQLVTSCValueExpr>(context);
    SQLVTSCValueExprPtr character;
    // The trim character has an entry beneath the operand only when has_from is set. Popping it
    // regardless would take an entry that belongs to an enclosing construct.
    if (has_from) character = pop<SQLVTSCValueExpr>(context);
    // TRIM(c FROM s) takes the line of its trim character, the other forms their operand's.
    int32_t line = has_from && !has_specification ? character->lineNumber : operand->lineNumber;
    push(context, std::make_unique<SQLVTSCTrim>(specification, std::move(character), std::move(operand)), line);
}

void sql_gram_fold(SQLParseContext& context, int32_t upper) {
    auto operand = pop<SQLVTSCValueExpr>(context);
    int32_t line = operand->lineNumber;
    push(context, std::make_unique<SQLVTSCFold>(upper, std::move(operand)), line);
}

void sql_gram_case(SQLParseContext& context, bool simple) {
    auto otherwise = pop<SQLVTSCValueExpr>(context);
    auto clauses = pop<SQLVTSCCaseWhenClauseList>(context);
    SQLVTSCValueExprPtr operand;
    // Only the simple form, CASE x WHEN ..., has an operand beneath its clauses; the searched form
    // must not pop one.
    if (simple) operand = pop<SQLVTSCValueExpr>(context);
    int32_t line = context.construct_start_line;
    // A null result stands for a branch without a value expression. If ELSE has none, at least one
    // clause must have one: with a null result in the only clause and no ELSE this raises 42I85,
    // while a value in ELSE settles it without looking at the clauses.
    if (otherwise == nullptr) {
        bool any = false;
        for (const SQLVTSCCaseWhenClausePtr& clause : *clauses) any = any || clause->result != nullptr;
        if (!any)
            raise("42I85",
                  "At least one of the result expressions of a CASE expression must specify a value expression", line);
    }
    if (simple)
        push(context, std::make_unique<SQLVTSCSimpleCase>(std::move(operand), std::move(clauses), std::move(otherwise)),
             line);
    else
        push(context, std::make_unique<SQLVTSCSearchedCase>(std::move(clauses), std::move(otherwise)), line);
}

// Reuses the clause list of CASE, filled by sql_gram_coalesce_list with clauses that have a value
// and no condition.
void sql_gram_coalesce(SQLParseContext& context) {
    auto clauses = pop<SQLVTSCCaseWhenClauseList>(context);
    push(context, std::make_unique<SQLVTSCCoalesce>(std::move(clauses)), context.construct_start_line);
}

void sql_gram_when_list(SQLParseContext& context, bool append) {
    auto clause = pop<SQLVTSCCaseWhenClause>(context);
    if (!append) push(context, std::make_unique<SQLVTSCCaseWhenClauseList>(), clause->lineNumber);
    top<SQLVTSCCaseWhenClauseList>(context).Append(std::move(clause));
}

// Takes the line of the compared value, since the result may be null and would then have no line
// to read.
void sql_gram_simple_when(SQLParseContext& context) {
    auto result = pop<SQLVTSCValueExpr>(context);
    auto value = pop<SQLVTSCValueExpr>(context);
    int32_t line = value->lineNumber;
    push(context, std::make_unique<SQLVTSCCaseWhenClause>(std::move(value), std::move(result)), line);
}

// Differs from the simple form in the entry beneath the result: a search condition here, and its
// pointer type selects the matching clause constructor.
void sql_gram_searched_when(SQLParseContext& context) {
    auto result = pop<SQLVTSCValueExpr>(context);
    auto condition = pop<SQLVTSCSearchCond>(context);
    int32_t line = condition->lineNumber;
    push(context, std::make_unique<SQLVTSCCaseWhenClause>(std::move(condition), std::move(result)), line);
}

void sql_gram_coalesce_list(SQLParseContext& context, bool append) {
    // Wraps one argument as a clause and copies its line by hand, because the clause goes straight
    // into the list and not through push, which would set it.
    auto clause_of = [](SQLVTSCValueExprPtr value) {
        int32_t line = value->lineNumber;
        auto clause = std::make_unique<SQLVTSCCaseWhenClause>(std::move(value));
        clause->lineNumber = line;
        return clause;
    };
    auto last = pop<SQLVTSCValueExpr>(context);
    // The list is opened at the second argument, when two values are on the stack: the second is
    // popped above and the first here. COALESCE(a,b,c) gives [a,b] in the first call and [a,b,c]
    // in the next.
    if (!append) {
        auto first = pop<SQLVTSCValueExpr>(context);
        auto list = std::make_unique<SQLVTSCCaseWhenClauseList>();
        list->Append(clause_of(std::move(first)));
        push(context, std::move(list), 0);
    }
    top<SQLVTSCCaseWhenClauseList>(context).Append(clause_of(std::move(last)));
}

// The language lies above the column on the stack. The node takes the line noted at the start of
// the construct, not the column's; sql_gram_text_content does the same.
void sql_gram_enum_description(SQLParseContext& context) {
    auto language = pop<SQLVTSCStringConst>(context);
    auto column = pop<SQLVTSCIdentifier>(context);
    push(context, std::make_unique<SQLVTSCEnumDescription>(std::move(column), std::move(language)),
         context.construct_start_line);
}

void sql_gram_text_content(SQLParseContext& context) {
    auto language = pop<SQLVTSCStringConst>(context);
    auto column = pop<SQLVTSCIdentifier>(context);
    push(context, std::make_unique<SQLVTSCTextContent>(std::move(column), std::move(language)),
         context.construct_start_line);
}

// Notes in the tree data that the statement uses the language. The node holds a pointer to the
// tree data's parameter, so the tree data must live as long as the node uses it.
void sql_gram_language_parameter(SQLParseContext& context) {
    context.TreeData().language_used = 1;
    push(context, std::make_unique<SQLVTSCParameterRef>(&context.TreeData().GetLanguageParameter()), 0);
}

// For DATE.TO.NUM(2016,2,29) the pops give 29, 2 and 2016, which go to the conversion as year,
// month, day. The call is replaced by a date constant during the parse.
void sql_gram_date_to_num(SQLParseContext& context) {
    auto day = pop<SQLVTSCIntegerConst>(context);
    auto month = pop<SQLVTSCIntegerConst>(context);
    auto year = pop<SQLVTSCIntegerConst>(context);
    al_daynum days = al_date_to_days(year->GetValue(), month->GetValue(), day->GetValue());
    // A negative day number is the sign of a date that does not exist.
    if (days < 0)
        raise("42I24",
              "DATE.TO.NUM(" + std::to_string(year->GetValue()) + "," + std::to_string(month->GetValue()) + "," +
                  std::to_string(day->GetValue()) + ") does not represent a valid date",
              current(context));
    push(context, std::make_unique<SQLVTSCDateConst>(days), current(context));
}

// The cast makes the expression a DATE whatever type the parameter has;
// sql_gram_utc_time_parameter does the same with TIMESTAMP.
void sql_gram_date_parameter(SQLParseContext& context) {
    auto parameter = std::make_unique<SQLVTSCParameterRef>(&context.TreeData().GetDateParameter());
    push(context, std::make_unique<SQLVTSCCast>(std::move(parameter), static_cast<uint32_t>(QUARL_DATE)),
         current(context));
}

void sql_gram_utc_time_parameter(SQLParseContext& context) {
    auto parameter = std::make_unique<SQLVTSCParameterRef>(&context.TreeData().GetUtcTimeParameter());
    push(context, std::make_unique<SQLVTSCCast>(std::move(parameter), static_cast<uint32_t>(QUARL_TIMESTAMP)),
         current(context));
}

// A set function built with neither a kind nor an argument is COUNT(*). It leaves the marks alone,
// so here hasValueSetFunction is not affected.
void sql_gram_count_star(SQLParseContext& context) {
    push(context, std::make_unique<SQLVTSCSetFuncSpec>(), current(context));
}

void sql_gram_set_function(SQLParseContext& context, int32_t kind) {
    auto argument = pop<SQLVTSCValueExpr>(context);
    int32_t line = argument->lineNumber;
    // Every kind but COUNT sets mark 1, so the select list can tell functions that yield a value
    // of their argument's from a mere count.
    if (kind != SQLRSGroupSpec::kCount) sql_gram_mark_set_function(context, 1);
    push(context, std::make_unique<SQLVTSCSetFuncSpec>(kind, std::move(argument)), line);
}

// The empty optional asks the tree data for a parameter without a name, where
// sql_gram_named_parameter passes the identifier's text.
void sql_gram_unnamed_parameter(SQLParseContext& context) {
    SQLParameter& parameter = context.TreeData().GetNamedParameter(std::nullopt);
    push(context, std::make_unique<SQLVTSCParameterRef>(&parameter), current(context));
}

void sql_gram_named_parameter(SQLParseContext& context) {
    auto name = pop<SQLVTSCIdentifier>(context);
    SQLParameter& parameter = context.TreeData().GetNamedParameter(name->GetText());
    push(context, std::make_unique<SQLVTSCParameterRef>(&parameter), current(context));
}

// Drops the first character of the token and keeps the rest as the name. The text must not be
// empty, since substr(1) would then throw. The identifier has no qualifier.
void sql_gram_host_variable(SQLParseContext& context, std::string_view text) {
    auto part = std::make_unique<SQLVTSCIdentifier::String>(std::string(text.substr(1)));
    part->lineNumber = current(context);
    auto identifier = std::make_unique<SQLVTSCIdentifier>(nullptr, std::move(part));
    int32_t line = identifier->lineNumber;
    push(context, std::move(identifier), line);
}

// The word goes in undivided through the one-argument constructor, whereas sql_gram_identifier
// passes the qualifier and the name apart.
void sql_gram_dotted_identifier(SQLParseContext& context) {
    auto word = pop<SQLVTSCIdentifier::String>(context);
    auto identifier = std::make_unique<SQLVTSCIdentifier>(std::move(word));
    int32_t line = identifier->lineNumber;
    push(context, std::move(identifier), line);
}

// The qualifier lies beneath the name and is popped only when there is one. The line is read back
// from the new identifier, so it stays as the constructor left it.
void sql_gram_identifier(SQLParseContext& context, bool qualified) {
    auto name = pop<SQLVTSCIdentifier::String>(context);
    SQLVTSCIdentifier::StringPtr qualifier;
    if (qualified) qualifier = pop<SQLVTSCIdentifier::String>(context);
    auto identifier = std::make_unique<SQLVTSCIdentifier>(std::move(qualifier), std::move(name));
    int32_t line = identifier->lineNumber;
    push(context, std::move(identifier), line);
}

// Only a delimited part loses its quotes; other text is kept as written, upper and lower case
// included.
void sql_gram_name_part(SQLParseContext& context, std::string_view text, bool delimited) {
    push(context, std::make_unique<SQLVTSCIdentifier::String>(delimited ? sql_unquote(text) : std::string(text)),
         current(context));
}

// Search conditions.

void sql_gram_junction(SQLParseContext& context, bool conjunction) {
    // The right condition comes off first; exchanging the two pops would reverse the operands and
    // give the node the wrong line.
    auto right = pop<SQLVTSCSearchCond>(context);
    auto left = pop<SQLVTSCSearchCond>(context);
    int32_t line = left->lineNumber;
    if (conjunction)
        push(context, std::make_unique<SQLVTSCAnd>(std::move(left), std::move(right)), line);
    else
        push(context, std::make_unique<SQLVTSCOr>(std::move(left), std::move(right)), line);
}

void sql_gram_not(SQLParseContext& context) {
    auto operand = pop<SQLVTSCSearchCond>(context);
    int32_t line = operand->lineNumber;
    push(context, std::make_unique<SQLVTSCNot>(std::move(operand)), line);
}

// Both sides are row constructors, even where just one value was written.
void sql_gram_comparison(SQLParseContext& context, int32_t op) {
    auto right = pop<SQLVTSCRowValueConstr>(context);
    auto left = pop<SQLVTSCRowValueConstr>(context);
    int32_t line = left->lineNumber;
    push(context, std::make_unique<SQLVTSCComparison>(std::move(left), op, std::move(right)), line);
}

void sql_gram_range(SQLParseContext& context, bool in_range, int32_t negated) {
    auto upper = pop<SQLVTSCRowValueConstr>(context);
    auto lower = pop<SQLVTSCRowValueConstr>(context);
    auto operand = pop<SQLVTSCRowValueConstr>(context);
    int32_t line = operand->lineNumber;
    SQLVTSCSearchCondPtr range;
    if (in_range)
        range = std::make_unique<SQLVTSCInRange>(std::move(operand), std::move(lower), std::move(upper));
    else
        range = std::make_unique<SQLVTSCBetween>(std::move(operand), std::move(lower), std::move(upper));
    // Set by hand because the range is not pushed yet, and negate copies the line from its
    // condition. Neither range class is given the negation, so NOT BETWEEN becomes a SQLVTSCNot
    // around the range.
    range->lineNumber = line;
    push(context, negate(std::move(range), negated));
}

void sql_gram_alike(SQLParseContext& context, int32_t negated) {
    // The mode settles the matter, so it is tested before anything is popped.
    if (context.AnsiMode()) raise("42I82", "ALIKE predicate is not allowed in parse mode 'ansi'.", current(context));
    auto escape = pop<SQLVTSCValueExpr>(context);
    auto pattern = pop<SQLVTSCValueExpr>(context);
    auto row = pop<SQLVTSCRowValueConstr>(context);
    push(context, sql_make_like(std::move(row), std::move(pattern), std::move(escape), negated, 1));
}

// Has no escape entry on the stack: two pops here against three in sql_gram_alike, and a null
// escape for the maker.
void sql_gram_regexp_like(SQLParseContext& context, int32_t negated) {
    auto pattern = pop<SQLVTSCValueExpr>(context);
    auto row = pop<SQLVTSCRowValueConstr>(context);
    push(context, sql_make_like(std::move(row), std::move(pattern), nullptr, negated, 0));
}

void sql_gram_like(SQLParseContext& context, int32_t negated) {
    auto escape = pop<SQLVTSCValueExpr>(context);
    // A null escape means that none was written and passes in either mode; one that was written is
    // allowed only in ANSI mode.
    if (escape != nullptr && !context.AnsiMode())
        raise("42I82", "ANSI syntax for LIKE predicate requires parse mode 'ansi'.", current(context));
    auto pattern = pop<SQLVTSCValueExpr>(context);
    auto row = pop<SQLVTSCRowValueConstr>(context);
    // In ANSI mode LIKE ends with the same last argument as ALIKE, 1, and otherwise with 0, as
    // REGEXP LIKE does.
    push(context,
         sql_make_like(std::move(row), std::move(pattern), std::move(escape), negated, context.AnsiMode() ? 1 : 0));
}

void sql_gram_exists(SQLParseContext& context) {
    auto query = pop<SQLVTNode>(context);
    int32_t line = query->lineNumber;
    push(context, std::make_unique<SQLVTSCExists>(std::move(query)), line);
}

// The negation goes to the maker instead of through negate; the IN list and IS NULL do likewise.
void sql_gram_in_subquery(SQLParseContext& context, int32_t negated) {
    auto query = pop<SQLVTNode>(context);
    auto row = pop<SQLVTSCRowValueConstr>(context);
    push(context, sql_make_in_subquery(std::move(row), std::move(query), negated));
}

void sql_gram_in_set(SQLParseContext& context, int32_t negated) {
    auto set = pop<SQLVTSCRowValueConstr>(context);
    auto row = pop<SQLVTSCRowValueConstr>(context);
    // The row constructor served only to collect the values. They are moved out of it, and the
    // emptied shell is freed before the condition is built.
    SQLVTSCValueExprList values = std::move(set->GetElements());
    set.reset();
    push(context, sql_make_in_set(std::move(row), std::move(values), negated));
}

void sql_gram_is_null(SQLParseContext& context, int32_t negated) {
    auto row = pop<SQLVTSCRowValueConstr>(context);
    push(context, sql_make_is_null(std::move(row), negated));
}

// Wraps a single value as a row, because comparisons, ranges and the other predicates pop row
// constructors: in a = 1 both a and 1 need this step.
void sql_gram_implicit_row(SQLParseContext& context) {
    auto value = pop<SQLVTSCValueExpr>(context);
    int32_t line = value->lineNumber;
    push(context, std::make_unique<SQLVTSCImplicitRowValueConstr>(std::move(value)), line);
}

// The flag in_list only chooses the line of a new row: the current one for a list, otherwise that
// of the first value. Later values leave the line as it is.
void sql_gram_row_value_list(SQLParseContext& context, bool append, bool in_list) {
    auto value = pop<SQLVTSCValueExpr>(context);
    if (!append)
        push(context, std::make_unique<SQLVTSCGenericRowValueConstr>(), in_list ? current(context) : value->lineNumber);
    top<SQLVTSCRowValueConstr>(context).AddElement(std::move(value));
}

// Tests the character in place and leaves it on the stack for the LIKE or ALIKE action. Both an
// empty string and one such as 'ab' raise 22019.
void sql_gram_escape_character(SQLParseContext& context) {
    const SQLVTSCStringConst& escape = top<SQLVTSCStringConst>(context);
    if (escape.GetLength() != 1)
        raise("22019", "Invalid escape character '" + std::string(escape.GetText()) + "'", escape.lineNumber);
}

// From the bottom, the stack holds the referring row, the foreign key, the target and the path.
void sql_gram_refers(SQLParseContext& context, int32_t unref_mode) {
    if (context.AnsiMode())
        raise("42I82", "REFERS TO predicate is not allowed in parse mode 'ansi'.", current(context));
    auto path = pop<pSQLVTSCIdentifierDelArray>(context);
    auto to = pop<SQLVTSCIdentifier>(context);
    auto foreign_key = pop<SQLVTSCIdentifier>(context);
    auto from = pop<SQLVTSCRowValueConstr>(context);
    std::unique_ptr<SQLVTSCReferencePath> elements;
    // Without a path this stays null. Otherwise the identifiers move from the stack's holder into
    // the path object.
    if (path != nullptr) elements = std::make_unique<SQLVTSCReferencePath>(std::move(path->value));
    const int32_t line = from->lineNumber;
    push(context,
         std::make_unique<SQLVTSCRefers>(std::move(from), std::move(foreign_key), std::move(to), std::move(elements),
                                         unref_mode),
         line);
}

void sql_gram_reference_path_list(SQLParseContext& context, bool append) {
    auto element = pop<SQLVTSCIdentifier>(context);
    if (!append) push(context, std::make_unique<pSQLVTSCIdentifierDelArray>(), element->lineNumber);
    top<pSQLVTSCIdentifierDelArray>(context).value.push_back(std::move(element));
}

// An element needs a qualifier: t.c passes and c alone raises 42I14. It stays on the stack for
// sql_gram_reference_path_list.
void sql_gram_reference_path_element(SQLParseContext& context) {
    const SQLVTSCIdentifier& element = top<SQLVTSCIdentifier>(context);
    if (!element.HasQualifier())
        raise("42I14", "Invalid reference path element '" + element.GetText() + "'", element.lineNumber);
}

void sql_gram_subquery(SQLParseContext& context) {
    auto hints = pop<SQLVTHints>(context);
    auto query = pop<SQLVTNode>(context);
    if (query->IsForUpdate()) raise("42I56", "Subquery table selected for update", query->lineNumber);
    sql_apply_hints(*query, std::move(hints));
    // Undoes the step of sql_gram_subquery_start, so that the marks of the enclosing block are in
    // use again. The two actions must come in pairs.
    context.SetSubqueryLevel(context.SubqueryLevel() - 1);
    push(context, std::move(query), context.construct_start_line);
}

void sql_gram_subquery_start(SQLParseContext& context) {
    // Tested before the level grows: from one below the limit it may still step up to the limit,
    // and at the limit the next subquery raises an error. This also bounds the index that marks()
    // uses.
    if (context.SubqueryLevel() >= kSQLMaxMarkedSubqueryLevel)
        raise("42I58",
              "Statement exceeds maximum number of subqueries: " + std::to_string(kSQLMaxMarkedSubqueryLevel - 1),
              current(context));
    // The level has to grow before the inner SELECT starts, so that sql_gram_select_start clears
    // the inner marks and leaves the outer ones alone.
    context.SetSubqueryLevel(context.SubqueryLevel() + 1);
    context.construct_start_line = current(context);
}

// Literals.

void sql_gram_integer(SQLParseContext& context, std::string_view text) {
    int32_t line = current(context);
    push(context, std::make_unique<SQLVTSCIntegerConst>(sql_integer_literal_value(text, line)), line);
}

// Replaces the constant on top with a new one: 5 is popped and -5 pushed with the same line.
// Without a minus the stack stays as it is.
void sql_gram_negate_integer(SQLParseContext& context, int32_t minus) {
    if (minus == 0) return;
    auto number = pop<SQLVTSCIntegerConst>(context);
    push(context, std::make_unique<SQLVTSCIntegerConst>(-number->GetValue()), number->lineNumber);
}

void sql_gram_real(SQLParseContext& context, std::string_view text, int32_t minus) {
    int32_t line = current(context);
    double value = sql_real_literal_value(text, line);
    // The sign is applied to the finished number, so the literal's text is converted without it.
    push(context, std::make_unique<SQLVTSCRealConst>(minus != 0 ? -value : value), line);
}

void sql_gram_string(SQLParseContext& context, std::string_view text, bool escaped) {
    // An escaped literal has a one-character prefix, which goes first, then the quotes. Escapes
    // are resolved last, because doing so earlier could bring in quotes that unquoting would
    // misread.
    std::string value = escaped ? sql_unescape(sql_unquote(text.substr(1))) : sql_unquote(text);
    push(context, std::make_unique<SQLVTSCStringConst>(value.data(), static_cast<int64_t>(value.size())),
         current(context));
}

void sql_gram_raw(SQLParseContext& context, std::string_view text) {
    std::string bytes = sql_raw_literal_bytes(text);
    // The length goes along with the pointer because raw bytes may contain zeros, so a zero cannot
    // mark the end.
    push(context, std::make_unique<SQLVTSCRawConst>(bytes.data(), static_cast<int64_t>(bytes.size())),
         current(context));
}

void sql_gram_date(SQLParseContext& context, std::string_view text) {
    int32_t line = current(context);
    push(context, std::make_unique<SQLVTSCDateConst>(sql_date_literal_value(text, line)), line);
}

void sql_gram_timestamp(SQLParseContext& context, std::string_view text) {
    int32_t line = current(context);
    // The parse flag, not the literal, decides whether the time is taken as UTC.
    bool utc = (context.Flags() & kSQLParseUtcTimestamps) != 0;
    push(context, std::make_unique<SQLVTSCTimestampConst>(sql_timestamp_literal_value(text, utc, line)), line);
}

// One converter serves both units, and days only chooses the node class: a value of 2 with a minus
// becomes -2 in a days constant or in a seconds constant.
void sql_gram_interval(SQLParseContext& context, int32_t minus, std::string_view string, std::string_view keyword,
                       bool days) {
    int32_t line = current(context);
    int32_t value = sql_interval_literal_value(context.Scanner().TextFromTo(string, keyword), line);
    if (minus != 0) value = -value;
    if (days)
        push(context, std::make_unique<SQLVTSCIntervalDaysConst>(value), line);
    else
        push(context, std::make_unique<SQLVTSCIntervalSecondsConst>(value), line);
}

// The name is resolved during the parse, so the plan holds an integer constant like that of
// sql_gram_integer, and the name itself is not kept.
void sql_gram_enum(SQLParseContext& context) {
    auto name = pop<SQLVTSCIdentifier>(context);
    int32_t line = current(context);
    push(context, std::make_unique<SQLVTSCIntegerConst>(sql_enum_literal_value(name->GetText(), line)), line);
}

// Makes the same node as the integer literal 0, so later steps cannot tell the two apart.
void sql_gram_empty(SQLParseContext& context) {
    push(context, std::make_unique<SQLVTSCIntegerConst>(0), current(context));
}

}  // namespace tarv
