/*
 * Rebuilds the tree of a client statement from its packed tokens and refuses one that the
 * operators could not evaluate. sql_agent_create_tree picks what makes the table leaves and hands
 * over to a Reader, whose Root() looks at the first token and descends recursively, each call
 * taking the tokens of one node and returning an owned object. Operands are read strictly in the
 * order in which the tokens hold them, so the order of the reading statements is the packet
 * format. Once the tree of a query stands, or the condition and new values of a delete or update,
 * TreeCheckVisitor walks it, fills in the descriptors of the column references and checks operand
 * types. Failures leave as exceptions, and the unique_ptr ownership frees whatever was built until
 * then.
 */
#include "driver/agent/tree_builder.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "db/common/errors.h"
#include "driver/agent/native_fetch.h"
#include "driver/agent/qdb_fetch.h"
#include "driver/agent/schema.h"
#include "driver/agent/text_lookup.h"
#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/conditions/like.h"
#include "sql/exec/conditions/subquery_conditions.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/case.h"
#include "sql/exec/expressions/cast.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/concatenate.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/extract.h"
#include "sql/exec/expressions/fold.h"
#include "sql/exec/expressions/function.h"
#include "sql/exec/expressions/indexing.h"
#include "sql/exec/expressions/ml_functions.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/exec/expressions/pt_func.h"
#include "sql/exec/expressions/reinterpret_cast.h"
#include "sql/exec/expressions/scalar_subquery.h"
#include "sql/exec/expressions/substr.h"
#include "sql/exec/expressions/text_content.h"
#include "sql/exec/expressions/trim.h"
#include "sql/exec/hints.h"
#include "sql/exec/rowsource/const_left_outer_join.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/group.h"
#include "sql/exec/rowsource/hints_operator.h"
#include "sql/exec/rowsource/join.h"
#include "sql/exec/rowsource/prepare.h"
#include "sql/exec/rowsource/project.h"
#include "sql/exec/rowsource/sort.h"
#include "sql/exec/rowsource/union.h"
#include "sql/exec/visitor.h"
#include "sql/wire/packets.h"

namespace tarv::driver {

namespace {

constexpr std::string_view kTextTable = "tttxt010";
constexpr int32_t kDictionaryNotFound = 513;

// Being [[noreturn]], this and refuse() can end a switch in its default branch, so functions that
// return a pointer need no return statement after the switch.
[[noreturn]] void unknown_token(int32_t code) {
    throw SQLExUnknownNetWorkToken("Database driver cannot handle SQL statement (unknown network token " +
                                   std::to_string(code) + ")");
}

// Throws the same exception type as unknown_token(), so a caller can tell a malformed tree from an
// unknown token by the message text alone.
[[noreturn]] void refuse(const std::string& what) {
    throw SQLExUnknownNetWorkToken("Database driver cannot handle SQL statement (" + what + ")");
}

// Wider than what a CASE or a grouping language accepts: those take only QUARL_STRING and
// QUARL_ML_STRING and test for them on their own.
bool is_text(int32_t type) {
    return type == QUARL_STRING || type == QUARL_ML_STRING || type == QUARL_RAW || type == QUARL_BLOB;
}

bool is_number(int32_t type) {
    return type == QUARL_INTEGER || type == QUARL_REAL;
}

/// Checks a built tree in one walk. Its column references take the descriptors of the columns they read; a
/// reference to a level or a column that its row sources do not have is refused. The operands must have the types
/// that the operators can evaluate, as a plan gives them: any other tree would stop the driver on its first row,
/// so it is refused before it runs. The walk goes from the leaves up, so that every expression is checked before
/// a reference above asks for its descriptor.
class TreeCheckVisitor final : public SQLVisitor {
public:
    // The tests run in this order because each one protects the next: the level test ends the
    // visit before a null source is asked for its width, and the column range is known before the
    // descriptor is looked up. Levels of 0 or less pass as long as GetRowSource finds a source for
    // them; a positive level is refused whatever it finds.
    void Visit(SQLRSSCColumnRef& reference) override {
        SQLRowSource* source = GetRowSource(reference.GetNestingLevel());
        if (reference.GetNestingLevel() > 0 || source == nullptr) {
            refuse("no row source at level " + std::to_string(reference.GetNestingLevel()));
        }
        if (reference.GetColumnId() < 0 || reference.GetColumnId() >= source->NumResultCols()) {
            refuse("no column " + std::to_string(reference.GetColumnId()) + " at level " +
                   std::to_string(reference.GetNestingLevel()));
        }
        // Replaces the placeholder descriptor that Reader::Expression gave the reference. The type
        // checks of the operators above read this descriptor, so they mean something only after
        // this call.
        reference.LookupColumnDescriptor(*this);
    }
    void Visit(SQLRSSCAdd& node) override { Arithmetic(node, "+", kAdd); }
    void Visit(SQLRSSCSubtract& node) override { Arithmetic(node, "-", kSubtract); }
    void Visit(SQLRSSCMultiply& node) override { Arithmetic(node, "*", kMultiply); }
    // Not symmetric: an interval may be divided by a number, but a number may not be divided by an
    // interval. INTERVAL DAYS / INTEGER passes, INTEGER / INTERVAL DAYS is refused.
    void Visit(SQLRSSCDivide& node) override {
        int32_t left = ScalarType(node.GetLeft());
        int32_t right = ScalarType(node.GetRight());
        bool fits =
            is_number(right) && (is_number(left) || left == QUARL_INTERVAL_DAYS || left == QUARL_INTERVAL_SECONDS);
        Require(fits, left, "/", right);
    }
    void Visit(SQLRSSCModulo& node) override {
        int32_t left = ScalarType(node.GetLeft());
        int32_t right = ScalarType(node.GetRight());
        bool fits =
            left == QUARL_INTEGER && (right == QUARL_INTEGER || right == QUARL_INTERVAL_DAYS || right == QUARL_DATE);
        Require(fits, left, "MOD", right);
    }
    void Visit(SQLRSSCConcatenate& node) override {
        int32_t left = ScalarType(node.GetLeft());
        int32_t right = ScalarType(node.GetRight());
        Require(is_text(left) && is_text(right), left, "||", right);
    }
    void Visit(SQLRSSCSubstr& node) override { Text(node.GetExpression(), "SUBSTRING"); }
    // The character to trim is optional and null when the packet had SQLNWTNull in its place, so
    // it is checked only when present.
    void Visit(SQLRSSCTrim& node) override {
        Text(node.GetSource(), "TRIM");
        if (node.GetCharacter() != nullptr) Text(*node.GetCharacter(), "TRIM");
    }
    void Visit(SQLRSSCLike& node) override {
        Text(node.Tested(), "LIKE");
        Text(node.Pattern(), "LIKE");
        if (node.Escape() != nullptr) Text(*node.Escape(), "LIKE");
    }
    // The target is tested first, so a wrong target is reported even when the operand is wrong
    // too. Only a number can be reinterpreted, and only as a date, a timestamp or one of the two
    // intervals.
    void Visit(SQLRSSCReinterpretCast& node) override {
        int32_t target = node.GetCastType();
        if (target != QUARL_DATE && target != QUARL_TIMESTAMP && target != QUARL_INTERVAL_DAYS &&
            target != QUARL_INTERVAL_SECONDS) {
            refuse("reinterpretation as type " + std::to_string(target));
        }
        int32_t operand = ScalarType(node.GetOperand());
        Require(is_number(operand), operand, "reinterpreted", target);
    }
    // The count has to be checked before the arguments are touched: the reader adds as many
    // arguments as the packet says, and GetArgument(2) relies on there being three.
    void Visit(SQLRSSCFunction& node) override {
        // CONVERT_TZ (timestamp, zone, zone).
        Arguments(node, 3);
        int32_t timestamp = ScalarType(*node.GetArgument(0));
        if (timestamp != QUARL_TIMESTAMP) refuse("CONVERT_TZ of type " + std::to_string(timestamp));
        Text(*node.GetArgument(1), "CONVERT_TZ");
        Text(*node.GetArgument(2), "CONVERT_TZ");
    }
    void Visit(SQLRSSCCast& node) override {
        Arguments(node, 1);
        // The conversions that a plan makes: any other from a text would deliver the text as the target type.
        const int32_t source = ScalarType(*node.GetArgument(0));
        const int32_t target = node.GetTargetType();
        const auto is = [&](int32_t from, int32_t to) { return source == from && target == to; };
        // An equal source and target pass for any type; beyond that only INTEGER with STRING and
        // DATE with TIMESTAMP convert, in both directions. So INTEGER to STRING fits, while REAL
        // to STRING is refused.
        const bool fits = source == target || is(QUARL_INTEGER, QUARL_STRING) || is(QUARL_STRING, QUARL_INTEGER) ||
                          is(QUARL_DATE, QUARL_TIMESTAMP) || is(QUARL_TIMESTAMP, QUARL_DATE);
        Require(fits, source, "cast as", target);
    }
    void Visit(SQLRSSCExtract& node) override {
        Arguments(node, 1);
        int32_t type = ScalarType(*node.GetArgument(0));
        if (type != QUARL_DATE && type != QUARL_TIMESTAMP) refuse("EXTRACT from type " + std::to_string(type));
    }
    void Visit(SQLRSSCFold& node) override {
        Arguments(node, 1);
        Text(*node.GetArgument(0), "UPPER or LOWER");
    }
    void Visit(SQLRSSCTextContent& node) override {
        int32_t number = ScalarType(node.GetTextNumber());
        if (number != QUARL_INTEGER) refuse("text number of type " + std::to_string(number));
        Text(node.GetLanguage(), "text_content");
    }
    void Visit(SQLRSSCMLOneLang& node) override { Multilingual(node); }
    void Visit(SQLRSSCMLLangOf& node) override { Multilingual(node); }
    void Visit(SQLRSSCMLCheckInLang& node) override { Multilingual(node); }
    // Indexing the right side with the left side's size is sound because Reader::Condition reads
    // both rows with one and the same count.
    void Visit(SQLRSSCComparison& node) override {
        for (size_t n = 0; n < node.Left().size(); ++n) Comparable(*node.Left()[n], *node.Right()[n]);
    }
    void Visit(SQLRSSCBetween& node) override {
        for (size_t n = 0; n < node.Operands().size(); ++n) {
            Comparable(*node.Operands()[n], *node.Lower()[n]);
            Comparable(*node.Operands()[n], *node.Upper()[n]);
        }
    }
    // Each element is compared with the tested value alone, not with its neighbours. An empty set
    // has nothing to compare and passes.
    void Visit(SQLRSSCInSet& node) override {
        for (const auto& element : node.Set()) Comparable(node.Tested(), *element);
    }
    // Only the first column of the subquery takes part in the test. FirstColumn refuses a subquery
    // without columns before that column is asked for.
    void Visit(SQLRSSCInSubquery& node) override {
        Comparable(node.Value().GetColumnDescriptor(), FirstColumn(node.Subquery()));
    }
    // Called for its refusal only; the descriptor that it returns is not needed here.
    void Visit(SQLRSSCScalarSubquery& node) override { FirstColumn(node.Subquery()); }
    // Checks the results of a CASE against one representative: the ELSE value, or without one the
    // first result that is not a null pointer. One representative is enough because Compatible
    // sorts types into separate groups (numbers, the two text types, otherwise the type itself),
    // so two results that fit it also fit each other. With results NULL, INTEGER, REAL and no
    // ELSE, the INTEGER represents and the REAL is checked against it.
    void Visit(SQLRSSCCase& node) override {
        const SQLRSSCCase::WhenClauses& clauses = node.GetClauses();
        const SQLRSSCValueExpr* first = node.GetElse();
        for (const auto& clause : clauses) {
            // Only a simple CASE has an operand and WHEN values; in a searched CASE both are null
            // and the conditions are checked by their own visits.
            if (node.GetOperand() != nullptr && clause.when) Comparable(*node.GetOperand(), *clause.when);
            if (first == nullptr) first = clause.result.get();
        }
        // A CASE whose results are all the null literal has no type to check against.
        if (first == nullptr) return;
        for (const auto& clause : clauses) {
            if (clause.result) Compatible(*first, *clause.result);
        }
        if (node.GetElse() != nullptr) Compatible(*first, *node.GetElse());
    }
    // The column numbers used here need no range check: Reader::Group has already held the
    // grouping columns against the child's width, and a group column in the results must be one of
    // them.
    void Visit(SQLRSGroup& group) override {
        for (const SQLRSGroupCol& column : group.GetGroupCols())
            Language(group.GetChild(), column.columnId, column.language);
        for (const SQLRSGroupSpec& spec : group.GetGroupSpecs()) {
            if (spec.kind == SQLRSGroupSpec::kGroupColumn) Language(group.GetChild(), spec.columnId, spec.language);
            if (spec.kind != SQLRSGroupSpec::kSetFunction) continue;
            // Texts of several languages have no order: a plan reads them in one language first.
            const bool ordered = spec.setFunction == SQLRSGroupSpec::kMin || spec.setFunction == SQLRSGroupSpec::kMax;
            if (ordered && spec.expression->GetColumnDescriptor().type == QUARL_ML_STRING) {
                refuse("MIN or MAX of type " + std::to_string(QUARL_ML_STRING));
            }
            // COUNT takes an argument of any type and MIN or MAX have been dealt with above, so
            // only SUM and AVG go on to the test for numbers and intervals.
            if (spec.setFunction != SQLRSGroupSpec::kSum && spec.setFunction != SQLRSGroupSpec::kAvg) continue;
            int32_t type = ScalarType(*spec.expression);
            if (!is_number(type) && type != QUARL_INTERVAL_DAYS && type != QUARL_INTERVAL_SECONDS) {
                refuse("SUM or AVG of type " + std::to_string(type));
            }
        }
    }

    // The left side's width serves for both sides, since Reader::RowSource refuses a union whose
    // sides differ in width before the visitor sees it.
    void Visit(SQLRSUnion& node) override {
        for (int32_t column = 0; column < node.GetLeft().NumResultCols(); ++column) {
            const ColumnDescriptor& left = *node.GetLeft().GetColumnDescriptor(column);
            const ColumnDescriptor& right = *node.GetRight().GetColumnDescriptor(column);
            std::optional<int32_t> type = sql_union_type(left.type, right.type);
            // The && matters: sql_union_type may yield no type, and *type must not be read in that
            // case.
            Require(type && sql_union_depths_meet(*type, left, right), left.type, "united with", right.type);
        }
    }

private:
    enum Operation { kAdd, kSubtract, kMultiply };

    /// A grouping column read in one language: a text, and of an array, one of its elements.
    static void Language(SQLRowSource& child, int32_t column, int32_t language) {
        // A negative language means that the column is not read in one language, so there is
        // nothing to check.
        if (language < 0) return;
        const ColumnDescriptor& descriptor = *child.GetColumnDescriptor(column);
        // The language is an index only when the column is an array: with depth 3 the languages 0
        // to 2 pass and 3 is refused. For a column of depth 1 any language from 0 up is accepted.
        if ((descriptor.type != QUARL_STRING && descriptor.type != QUARL_ML_STRING) ||
            (descriptor.depth != 1 && language >= descriptor.depth)) {
            refuse("language " + std::to_string(language) + " of column " + std::to_string(column) + " of type " +
                   std::to_string(descriptor.type));
        }
    }

    /// The type of a value that is no array; an array is refused.
    static int32_t ScalarType(const SQLRSSCValueExpr& expression) {
        // A depth of 1 marks a plain value throughout this visitor; any other depth counts as an
        // array.
        ColumnDescriptor descriptor = expression.GetColumnDescriptor();
        if (descriptor.depth != 1) refuse("an array operand");
        return descriptor.type;
    }
    /// A value that can be compared with the other: of the same type, or both numbers; arrays compare by
    /// element.
    static void Comparable(const ColumnDescriptor& left, const ColumnDescriptor& right) {
        // Both sides must be arrays or neither. Then equal types fit, except for multi-language
        // texts, QUARL_ARRAY and QUARL_UNDEFINED, which do not compare even with themselves;
        // INTEGER and REAL mix freely. A STRING against a RAW is refused although both count as
        // texts elsewhere.
        bool fits =
            (left.depth != 1) == (right.depth != 1) && ((left.type == right.type && left.type != QUARL_ML_STRING &&
                                                         left.type != QUARL_ARRAY && left.type != QUARL_UNDEFINED) ||
                                                        (is_number(left.type) && is_number(right.type)));
        Require(fits, left.type, "compared with", right.type);
    }
    static void Comparable(const SQLRSSCValueExpr& left, const SQLRSSCValueExpr& right) {
        Comparable(left.GetColumnDescriptor(), right.GetColumnDescriptor());
    }
    /// Results of one CASE: the same type, numbers, or plain and multi-language texts.
    static void Compatible(const SQLRSSCValueExpr& first, const SQLRSSCValueExpr& other) {
        int32_t left = first.GetColumnDescriptor().type;
        int32_t right = other.GetColumnDescriptor().type;
        auto text = [](int32_t type) { return type == QUARL_STRING || type == QUARL_ML_STRING; };
        Require(left == right || (is_number(left) && is_number(right)) || (text(left) && text(right)), left,
                "as a result beside", right);
    }
    // Returns the descriptor by value, so the caller does not depend on the subquery's own object.
    static ColumnDescriptor FirstColumn(SQLRowSource& subquery) {
        if (subquery.NumResultCols() < 1) refuse("a subquery without columns");
        return *subquery.GetColumnDescriptor(0);
    }
    static void Require(bool fits, int32_t left, const char* operation, int32_t right) {
        if (!fits) {
            refuse("operands of types " + std::to_string(left) + " " + operation + " " + std::to_string(right));
        }
    }
    static void Text(const SQLRSSCValueExpr& operand, const char* operation) {
        int32_t type = ScalarType(operand);
        if (!is_text(type)) refuse(std::string(operation) + " of type " + std::to_string(type));
    }
    static void Arguments(const SQLRSSCFunction& function, int32_t count) {
        if (function.NumArguments() != count) {
            refuse(std::string(function.GetFunctionName()) + " of " + std::to_string(function.NumArguments()) +
                   " arguments");
        }
    }
    static void Multilingual(const SQLRSSCMLFunction& function) {
        Arguments(function, 1);
        ColumnDescriptor argument = function.GetArgument(0)->GetColumnDescriptor();
        if (argument.type != QUARL_STRING && argument.type != QUARL_ML_STRING) {
            refuse(std::string(function.GetFunctionName()) + " of type " + std::to_string(argument.type));
        }
        // The same index rule as for grouping columns, except that a negative language is refused
        // here when the argument is an array, because an element has to be chosen.
        if (argument.depth != 1 && (function.GetLanguage() < 0 || function.GetLanguage() >= argument.depth)) {
            refuse("language " + std::to_string(function.GetLanguage()) + " of " + std::to_string(argument.depth));
        }
    }
    // The left type selects the case and the right type and the operation decide within it, so the
    // order of the operands counts: DATE + INTEGER fits, INTEGER + DATE does not. A left type
    // without a case keeps fits at false and is refused.
    static void Arithmetic(const SQLRSSCBinaryOperator& node, const char* operation, Operation kind) {
        int32_t left = ScalarType(node.GetLeft());
        int32_t right = ScalarType(node.GetRight());
        bool fits = false;
        const bool days = right == QUARL_INTERVAL_DAYS;
        const bool seconds = right == QUARL_INTERVAL_SECONDS;
        switch (left) {
            case QUARL_INTEGER: fits = is_number(right) || (kind == kMultiply && (days || seconds)); break;
            case QUARL_REAL:
                // A real takes any number of the other side as a double, but multiplies only numbers and intervals.
                fits = is_number(right) || days || seconds ||
                       (kind != kMultiply && (right == QUARL_DATE || right == QUARL_TIMESTAMP));
                break;
            case QUARL_DATE:
                // Multiplication has no branch of its own: it falls to the part after the colon,
                // where the test for kSubtract makes the result false. DATE - DATE fits, DATE *
                // INTEGER is refused.
                fits =
                    kind == kAdd ? right == QUARL_INTEGER || days : kind == kSubtract && (right == QUARL_DATE || days);
                break;
            case QUARL_TIMESTAMP:
                fits = kind == kAdd ? right == QUARL_INTEGER || days || seconds || right == QUARL_TIMESTAMP
                                    : kind == kSubtract && (right == QUARL_TIMESTAMP || seconds);
                break;
            case QUARL_INTERVAL_DAYS:
                // Here multiplication is the last branch, so an interval times a number fits and
                // an interval times an interval does not.
                fits = kind == kAdd        ? right == QUARL_DATE || days
                       : kind == kSubtract ? days || right == QUARL_INTEGER
                                           : is_number(right);
                break;
            case QUARL_INTERVAL_SECONDS:
                fits = kind == kAdd        ? right == QUARL_TIMESTAMP || seconds
                       : kind == kSubtract ? seconds || right == QUARL_INTEGER || days
                                           : is_number(right);
                break;
            default: break;
        }
        Require(fits, left, operation, right);
    }
};

// A recursive-descent reader over the token string. RowSource, Condition and Expression call each
// other, since a condition holds expressions and an expression can hold a subquery, and they share
// one read position and one depth counter. RowSource never returns null; Condition and Expression
// return null for SQLNWTNull, and callers that cannot do without an operand go through Required()
// or RequiredCondition().
class Reader {
public:
    // Keeps references only: the tokens, the parameter table and the leaf maker must outlive the
    // Reader.
    Reader(SQLTokenString& tokens, SQLAgentParameterTable& parameters, const SQLAgentLeafMaker& leaves)
        : tokens(tokens), parameters(parameters), leaves(leaves) {}

    SQLAgentTree Root();
    std::unique_ptr<SQLRowSource> RowSource();
    SQLSearchCondPtr Condition();
    SQLValueExprPtr Expression();

private:
    /// Counts one more level of nesting for as long as it lives.
    class Nested {
    public:
        // One counter covers row sources, conditions and expressions together, which bounds the
        // recursion and so the stack that a deeply nested packet can use. A depth of exactly
        // kMaxTreeDepth still passes. When this throws, the destructor does not run and the count
        // stays one too high, which has no effect because the exception ends the whole read.
        explicit Nested(Reader& reader) : reader(reader) {
            if (++reader.depth > kMaxTreeDepth) refuse("tree nested deeper than " + std::to_string(kMaxTreeDepth));
        }
        // A copy would lower the depth a second time when it is destroyed.
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;
        ~Nested() { --reader.depth; }

    private:
        Reader& reader;
    };

    /// A 2-byte count; 0 or less reads nothing.
    int32_t Count2() {
        // The signed type decides the case: a count with its highest bit set, such as 0xFFFF,
        // becomes -1 and so counts as 0.
        int16_t count = tokens.GetBs2();
        return count > 0 ? count : 0;
    }
    int32_t Count4() {
        int32_t count = tokens.GetBs4();
        return count > 0 ? count : 0;
    }
    SQLValueExprPtr Required() {
        SQLValueExprPtr expression = Expression();
        if (!expression) refuse("missing value expression");
        return expression;
    }
    SQLSearchCondPtr RequiredCondition() {
        SQLSearchCondPtr condition = Condition();
        if (!condition) refuse("missing search condition");
        return condition;
    }
    pSQLRSSCValueExprList Row(int32_t count) {
        pSQLRSSCValueExprList row;
        // A missing operand in the row is refused, so the lists that the visitor dereferences hold
        // no null pointers.
        for (int32_t n = 0; n < count; ++n) row.push_back(Required());
        return row;
    }
    std::string TableName();
    std::unique_ptr<SQLRowSource> Table();
    // A leaf maker given by the caller takes precedence; without one the leaf is a QDB fetch. The
    // hint is null or points to a local variable of Table(), so it is valid only during this call.
    std::unique_ptr<SQLRowSource> Leaf(const std::string& name, int32_t compnr, const SQLIndexHint* hint) {
        if (leaves) return leaves(name, compnr, hint);
        return std::make_unique<SQLRSQDBFetch>(name, compnr, hint);
    }
    void Hints(SQLHints& hints);
    std::unique_ptr<SQLRowSource> Group();
    // Takes as many arguments as the packet names without judging the number; TreeCheckVisitor
    // compares it with what the function needs.
    void FunctionArguments(SQLRSSCFunction& function) {
        int32_t count = Count2();
        for (int32_t n = 0; n < count; ++n) function.AddArgument(Required());
    }
    SQLValueExprPtr Parameter();
    SQLValueExprPtr Case(int16_t token);
    /// The text table of company 0 must be known before a text content is read: without it the client is asked
    /// for its dictionary (513). Its schema stays in the cache for the text lookup, which asks by name alone.
    void TextTable();

    // The read position lives in the token string, not here, so after Root() it stands behind the
    // last token of the tree.
    SQLTokenString& tokens;
    SQLAgentParameterTable& parameters;
    const SQLAgentLeafMaker& leaves;
    int32_t depth = 0;
};

std::string Reader::TableName() {
    std::string_view item = tokens.GetMemory();
    // Longer items are cut to their first 8 bytes, so a name that arrives as 9 bytes with a
    // trailing NUL is accepted; a shorter one is refused. The returned string owns its bytes and
    // does not depend on the token buffer.
    if (item.size() < 8) refuse("table name of " + std::to_string(item.size()) + " bytes");
    return std::string(item.substr(0, 8));
}

std::unique_ptr<SQLRowSource> Reader::Table() {
    std::string name = TableName();
    int32_t compnr = tokens.GetBs2();
    int16_t token = tokens.GetToken();
    if (token == SQLNWTNoIndexHints) return Leaf(name, compnr, nullptr);
    if (token != SQLNWTIndexHints) unknown_token(token);
    SQLIndexHint hint;
    // The byte is taken as signed: 200 becomes -56, passes the test for the maximum and ends as a
    // count of 0. The maximum is tested before the loop so that it cannot fill more than
    // kMaxIndexes entries.
    auto count = static_cast<int8_t>(tokens.GetBs1());
    if (count > SQLIndexHint::kMaxIndexes) refuse("more than 4 index hints");
    hint.count = count > 0 ? count : 0;
    for (int32_t n = 0; n < hint.count; ++n)
        hint.indexes[static_cast<size_t>(n)] = static_cast<int8_t>(tokens.GetBs1());
    // The order token follows even when no index is named, so it has to be read for a count of 0
    // as well.
    switch (int16_t order = tokens.GetToken()) {
        case SQLNWTNull: hint.order = SQLIndexHint::kNoOrder; break;
        case SQLNWTAscending: hint.order = SQLIndexHint::kAscending; break;
        case SQLNWTDescending: hint.order = SQLIndexHint::kDescending; break;
        default: unknown_token(order);
    }
    return Leaf(name, compnr, &hint);
}

// Reads hints until the terminator. An unknown token ends the read instead of being skipped,
// because some hints carry a value behind their token and the reader could not tell where the next
// one starts.
void Reader::Hints(SQLHints& hints) {
    for (;;) {
        switch (int16_t token = tokens.GetToken()) {
            case SQLNWTTerminator: return;
            case SQLNWTHintsArrayFetchingEnabled: hints.SetArrayFetching(1); break;
            case SQLNWTHintsArrayFetchingDisabled: hints.SetArrayFetching(0); break;
            case SQLNWTHintsArrayFetchingSize: hints.SetArrayFetchingSize(tokens.GetBs4()); break;
            case SQLNWTHintsOrdered: hints.SetOrdered(); break;
            case SQLNWTHintsStringHint: {
                std::string_view item = tokens.GetMemory();
                // The text ends with its NUL; one without ends where the item does.
                std::string text(item.substr(0, item.find('\0')));
                hints.SetString(text.c_str());
                break;
            }
            case SQLNWTHintsRowModeAllRows: hints.SetRowMode(0); break;
            case SQLNWTHintsRowModeFirstRows: hints.SetRowMode(1); break;
            case SQLNWTHintsNoHints: hints.SetNoHints(); break;
            default: unknown_token(token);
        }
    }
}

// The grouping columns and the results stand before the child in the packet, so their column
// numbers can be checked only after the child has been read and its width is known.
std::unique_ptr<SQLRowSource> Reader::Group() {
    SQLRSGroupColList columns;
    for (int32_t n = Count2(); n > 0; --n) {
        SQLRSGroupCol& column = columns.emplace_back();
        column.columnId = tokens.GetBs2();
        column.language = tokens.GetBs2();
    }
    SQLRSGroupSpecList specs;
    for (int32_t n = Count2(); n > 0; --n) {
        SQLRSGroupSpec spec;
        switch (int16_t token = tokens.GetToken()) {
            case SQLNWTColumnId:
                spec.kind = SQLRSGroupSpec::kGroupColumn;
                spec.columnId = tokens.GetBs2();
                spec.language = tokens.GetBs2();
                break;
            case SQLNWTCountStar: spec.kind = SQLRSGroupSpec::kCountStar; break;
            case SQLNWTCount:
            case SQLNWTMin:
            case SQLNWTMax:
            case SQLNWTSum:
            case SQLNWTAvg:
                spec.kind = SQLRSGroupSpec::kSetFunction;
                spec.columnId = -1;
                // The cast needs SQLNWTMin, Max, Sum and Avg to be consecutive and in the order of
                // the SetFunction values from 0 on: SQLNWTMin gives 0, the token after it 1. COUNT
                // lies outside that scheme and is mapped by hand. A change to either enumeration
                // must keep this match.
                spec.setFunction = token == SQLNWTCount ? SQLRSGroupSpec::kCount
                                                        : static_cast<SQLRSGroupSpec::SetFunction>(token - SQLNWTMin);
                spec.expression = Required();
                break;
            default: unknown_token(token);
        }
        specs.push_back(std::move(spec));
    }
    std::unique_ptr<SQLRowSource> child = RowSource();
    int32_t width = child->NumResultCols();
    for (const SQLRSGroupCol& column : columns) {
        if (column.columnId < 0 || column.columnId >= width) refuse("grouping column outside its row source");
    }
    // A plain column in the result has one value per group only if it is grouped, so its number
    // must occur among the grouping columns. COUNT(*) and the set functions are exempt.
    for (const SQLRSGroupSpec& spec : specs) {
        if (spec.kind != SQLRSGroupSpec::kGroupColumn) continue;
        bool grouped = false;
        for (const SQLRSGroupCol& column : columns) grouped = grouped || column.columnId == spec.columnId;
        if (!grouped) refuse("grouping result of a column that is not grouped");
    }
    return std::make_unique<SQLRSGroup>(std::move(child), std::move(columns), std::move(specs));
}

// Builds one row source and, through recursion, all below it. Operands are read into local
// variables wherever a node has more than one, because C++ does not fix the order in which the
// arguments of a call are evaluated; two reads in one argument list could take their tokens in the
// wrong order.
std::unique_ptr<SQLRowSource> Reader::RowSource() {
    Nested nested(*this);
    switch (int16_t token = tokens.GetToken()) {
        case SQLNWTRSProject: {
            // SQLNWTAll or SQLNWTDistinct; only the latter removes duplicates.
            const bool distinct = tokens.GetToken() == SQLNWTDistinct;
            SQLRSSCValueExprRefPtrList columns;
            for (int32_t n = Count2(); n > 0; --n) columns.emplace_back(Required());
            std::unique_ptr<SQLRowSource> child = RowSource();
            return std::make_unique<SQLRSProject>(std::move(child), std::move(columns), distinct);
        }
        case SQLNWTRSPrepare: return std::make_unique<SQLRSPrepare>(RowSource());
        case SQLNWTRSSort: {
            SQLSortSpecList keys;
            for (int32_t n = Count2(); n > 0; --n) {
                SQLSortSpec& key = keys.emplace_back();
                key.column = tokens.GetBs2();
                key.language = tokens.GetBs2();
                // Any token other than SQLNWTDescending gives ascending order.
                key.order = tokens.GetToken() == SQLNWTDescending ? 1 : 0;
            }
            std::unique_ptr<SQLRowSource> child = RowSource();
            for (const SQLSortSpec& key : keys) {
                // The visitor does not look at sort keys, so this is the place where their columns
                // are held against the child's width.
                if (key.column < 0 || key.column >= child->NumResultCols()) refuse("sort key outside its row source");
            }
            return std::make_unique<SQLRSSort>(std::move(child), std::move(keys), 1);
        }
        case SQLNWTRSGroup: return Group();
        case SQLNWTRSFilter: {
            SQLSearchCondPtr condition = RequiredCondition();
            // Only RowSource() reads tokens here; std::move is a mere cast. The condition comes
            // first in the packet and has to be read by the statement before.
            return std::make_unique<SQLRSFilter>(RowSource(), std::move(condition));
        }
        case SQLNWTRSConstLeftOuterJoin: {
            // Unlike a filter, this join may come without a condition, which is then a null
            // pointer; the same holds for SQLNWTRSJoin.
            SQLSearchCondPtr condition = Condition();
            return std::make_unique<SQLRSConstLeftOuterJoin>(RowSource(), std::move(condition));
        }
        case SQLNWTRSJoin: {
            int32_t type = tokens.GetJoinType();
            SQLSearchCondPtr condition = Condition();
            std::unique_ptr<SQLRowSource> left = RowSource();
            std::unique_ptr<SQLRowSource> right = RowSource();
            return std::make_unique<SQLRSJoin>(type, std::move(left), std::move(right), std::move(condition));
        }
        case SQLNWTRSTable: return Table();
        case SQLNWTRSUnion: {
            int32_t all = tokens.GetBs2() != 0;
            std::unique_ptr<SQLRowSource> left = RowSource();
            std::unique_ptr<SQLRowSource> right = RowSource();
            // Must be refused here, before the checks: the visitor asks both sides for their
            // columns by the left side's count.
            if (left->NumResultCols() != right->NumResultCols()) refuse("union of rows of different widths");
            return std::make_unique<SQLRSUnion>(std::move(left), std::move(right), all);
        }
        case SQLNWTRSHints: {
            SQLHints hints;
            Hints(hints);
            return std::make_unique<SQLRSHints>(RowSource(), hints);
        }
        default: unknown_token(token);
    }
}

SQLSearchCondPtr Reader::Condition() {
    Nested nested(*this);
    switch (int16_t token = tokens.GetToken()) {
        case SQLNWTNull: return nullptr;
        case SQLNWTSCAnd:
        case SQLNWTSCOr: {
            pSQLRSSCSearchCondList operands;
            for (int32_t n = Count2(); n > 0; --n) operands.push_back(RequiredCondition());
            // A count of 0 or less reads no operands, and a connective over nothing would have no
            // truth value to build on.
            if (operands.empty()) refuse("connective without operands");
            if (token == SQLNWTSCAnd) return std::make_unique<SQLRSSCAnd>(std::move(operands));
            return std::make_unique<SQLRSSCOr>(std::move(operands));
        }
        case SQLNWTSCNot: return std::make_unique<SQLRSSCNot>(RequiredCondition());
        case SQLNWTSCEquals:
        case SQLNWTSCNotEquals:
        case SQLNWTSCLessThan:
        case SQLNWTSCLessThanOrEquals:
        case SQLNWTSCGreaterThan:
        case SQLNWTSCGreaterThanOrEquals: {
            // Turns the token's offset from SQLNWTSCEquals into the operator code of
            // SQLRSSCComparison. The two numberings differ in the middle: offset 3 gives 4 and
            // offset 4 gives 3, so a plain subtraction would swap two operators. The six tokens
            // must stay consecutive for the index to stay within the table.
            static constexpr int kOperators[] = {0, 1, 2, 4, 3, 5};
            int32_t count = Count2();
            if (count == 0) refuse("comparison without operands");
            // The rows are stored one after the other, not in pairs: for (a, b) = (c, d) the count
            // is 2 and the order is a, b, c, d.
            pSQLRSSCValueExprList left = Row(count);
            pSQLRSSCValueExprList right = Row(count);
            return std::make_unique<SQLRSSCComparison>(std::move(left), kOperators[token - SQLNWTSCEquals],
                                                       std::move(right));
        }
        case SQLNWTSCBetween: {
            int32_t count = Count2();
            if (count == 0) refuse("BETWEEN without operands");
            pSQLRSSCValueExprList values = Row(count);
            pSQLRSSCValueExprList low = Row(count);
            pSQLRSSCValueExprList high = Row(count);
            return std::make_unique<SQLRSSCBetween>(std::move(values), std::move(low), std::move(high));
        }
        case SQLNWTSCInSet: {
            SQLValueExprPtr tested = Required();
            // The tested value is read in a statement of its own because it precedes the count and
            // the elements. A count of 0 gives an empty set and is accepted.
            return std::make_unique<SQLRSSCInSet>(std::move(tested), Row(Count2()));
        }
        case SQLNWTSCLikeRegexp:
        case SQLNWTSCLikeAnsi: {
            SQLValueExprPtr value = Required();
            SQLValueExprPtr pattern = Required();
            // Only the ANSI form has a place for an escape in the packet, and it may hold
            // SQLNWTNull. Reading one for the regular-expression form would consume the first
            // token of whatever follows.
            SQLValueExprPtr escape = token == SQLNWTSCLikeAnsi ? Expression() : nullptr;
            return std::make_unique<SQLRSSCLike>(std::move(value), std::move(pattern), std::move(escape),
                                                 token == SQLNWTSCLikeAnsi);
        }
        case SQLNWTSCInSubquery: {
            SQLValueExprPtr value = Required();
            return std::make_unique<SQLRSSCInSubquery>(std::move(value), RowSource());
        }
        case SQLNWTSCExists: return std::make_unique<SQLRSSCExists>(RowSource());
        case SQLNWTSCIsNull: return std::make_unique<SQLRSSCIsNull>(Required());
        default: unknown_token(token);
    }
}

// All four fields are read before the lookup, so the read position is right whether or not the
// parameter is known. The first reference to an id fixes its type, length and count; a later one
// with other values gets the existing parameter and its own values are dropped.
SQLValueExprPtr Reader::Parameter() {
    int32_t id = tokens.GetBs4();
    int32_t type = tokens.GetType();
    int32_t length = tokens.GetBs4();
    int32_t count = tokens.GetBs4();
    SQLParameter* parameter = parameters.Find(id);
    if (parameter == nullptr) {
        if (length < 0 || count < 1)
            refuse("parameter " + std::to_string(id) + " of length " + std::to_string(length) + " and depth " +
                   std::to_string(count));
        parameter = &parameters.FindOrAdd(id, type, length, count);
    }
    // The reference holds the address of the table's entry, so the parameter table must outlive
    // the tree. SQLNetAgentStatement ensures it by declaring its table before its tree, since
    // members are destroyed in reverse order.
    return std::make_unique<SQLRSSCParameterRef>(parameter);
}

// Reads the three CASE forms. COALESCE is only a list of arguments; a simple CASE starts with its
// operand and has a value in each WHEN; a searched CASE has no operand and has a condition there.
// So exactly one of clause.when and clause.condition is set in a clause.
SQLValueExprPtr Reader::Case(int16_t token) {
    if (token == SQLNWTVECoalesce) {
        std::vector<SQLValueExprPtr> arguments;
        for (int32_t n = Count4(); n > 0; --n) arguments.push_back(Required());
        if (arguments.empty()) refuse("COALESCE without arguments");
        return std::make_unique<SQLRSSCCoalesce>(std::move(arguments));
    }
    SQLValueExprPtr operand = token == SQLNWTVESimpleCase ? Required() : nullptr;
    SQLRSSCCase::WhenClauses clauses;
    for (int32_t n = Count4(); n > 0; --n) {
        SQLRSSCCase::WhenClause clause;
        if (token == SQLNWTVESimpleCase) {
            clause.when = Required();
        } else {
            clause.condition = RequiredCondition();
        }
        // The result may be null, as may the ELSE value below: SQLNWTNull stands for the null
        // literal there, and the visitor skips such results.
        clause.result = Expression();
        clauses.push_back(std::move(clause));
    }
    if (clauses.empty()) refuse("CASE without WHEN");
    SQLValueExprPtr otherwise = Expression();
    if (token == SQLNWTVESimpleCase) {
        return std::make_unique<SQLRSSCSimpleCase>(std::move(operand), std::move(clauses), std::move(otherwise));
    }
    return std::make_unique<SQLRSSCSearchedCase>(std::move(clauses), std::move(otherwise));
}

SQLValueExprPtr Reader::Expression() {
    Nested nested(*this);
    int16_t token = tokens.GetToken();
    switch (token) {
        case SQLNWTNull: return nullptr;
        case SQLNWTVEAdd:
        case SQLNWTVESubtract:
        case SQLNWTVEMultiply:
        case SQLNWTVEDivide:
        case SQLNWTVEModulo:
        case SQLNWTVEConcatenate:
        case SQLNWTVEIndexing: {
            // The seven binary operators share their reading, left operand first. The inner switch
            // builds SQLRSSCIndexing in its default branch, so an operator added to the outer
            // labels needs its own inner case or it would silently become an indexing.
            SQLValueExprPtr left = Required();
            SQLValueExprPtr right = Required();
            switch (token) {
                case SQLNWTVEAdd: return std::make_unique<SQLRSSCAdd>(std::move(left), std::move(right));
                case SQLNWTVESubtract: return std::make_unique<SQLRSSCSubtract>(std::move(left), std::move(right));
                case SQLNWTVEMultiply: return std::make_unique<SQLRSSCMultiply>(std::move(left), std::move(right));
                case SQLNWTVEDivide: return std::make_unique<SQLRSSCDivide>(std::move(left), std::move(right));
                case SQLNWTVEModulo: return std::make_unique<SQLRSSCModulo>(std::move(left), std::move(right));
                case SQLNWTVEConcatenate:
                    return std::make_unique<SQLRSSCConcatenate>(std::move(left), std::move(right));
                default: return std::make_unique<SQLRSSCIndexing>(std::move(left), std::move(right));
            }
        }
        case SQLNWTVESubstr: {
            SQLValueExprPtr string = Required();
            SQLValueExprPtr start = Required();
            SQLValueExprPtr length = Expression();
            return std::make_unique<SQLRSSCSubstr>(std::move(string), std::move(start), std::move(length));
        }
        case SQLNWTVETrim: {
            int16_t kind = tokens.GetToken();
            // The three kinds are taken as consecutive tokens, so that the subtraction below gives
            // 0 for leading and 2 for both. The range test keeps any other number from reaching
            // the constructor.
            if (kind < SQLNWTTrimLeading || kind > SQLNWTTrimBoth) {
                throw SQLExUnknownNetWorkToken("Unexpected trim specification token " + std::to_string(kind));
            }
            // The character to trim precedes the text that is trimmed and may be missing; the text
            // may not.
            SQLValueExprPtr character = Expression();
            SQLValueExprPtr source = Required();
            return std::make_unique<SQLRSSCTrim>(kind - SQLNWTTrimLeading, std::move(character), std::move(source));
        }
        case SQLNWTVEReinterpretCast: {
            int32_t type = tokens.GetType();
            // The type stands before the operand in the packet, which is why it is read in the
            // statement above and not within this call.
            return std::make_unique<SQLRSSCReinterpretCast>(Required(), type);
        }
        case SQLNWTVEColRef: {
            int32_t level = tokens.GetBs2();
            int32_t column = tokens.GetBs2();
            // The packet gives only level and column number. The descriptor is a placeholder with
            // an empty name until TreeCheckVisitor looks up the real one, so the type of a
            // reference must not be used before that.
            return std::make_unique<SQLRSSCColumnRef>(level, column, ColumnDescriptor("", 0, kColumnNullable));
        }
        case SQLNWTVEParameterRef: return Parameter();
        case SQLNWTVEScalarSubquery: return std::make_unique<SQLRSSCScalarSubquery>(RowSource());
        case SQLNWTVEStringConst: return std::make_unique<SQLRSSCStringConst>(tokens.GetMemory());
        case SQLNWTVERawConst: return std::make_unique<SQLRSSCRawConst>(tokens.GetMemory());
        case SQLNWTVEIntegerConst: return std::make_unique<SQLRSSCIntegerConst>(tokens.GetBs4());
        case SQLNWTVERealConst: return std::make_unique<SQLRSSCRealConst>(tokens.GetDouble());
        case SQLNWTVEDateConst: return std::make_unique<SQLRSSCDateConst>(tokens.GetBs4());
        case SQLNWTVETimeStampConst: return std::make_unique<SQLRSSCTimestampConst>(tokens.GetBs8());
        case SQLNWTVESimpleCase:
        case SQLNWTVESearchedCase:
        case SQLNWTVECoalesce: return Case(token);
        case SQLNWTVEConvertTZ:
        case SQLNWTVECast:
        case SQLNWTVEExtract:
        case SQLNWTVEUpper:
        case SQLNWTVELower:
        case SQLNWTVEMLOneLang:
        case SQLNWTVEMLLangOf:
        case SQLNWTVEMLCheckInLang: {
            // Each branch must set this pointer, reading the fields that stand before the
            // arguments on the way. The last branch covers the three multi-language functions with
            // one test each. A token added to the case labels without a branch of its own would
            // leave it null, and FunctionArguments would be called on a null pointer.
            std::unique_ptr<SQLRSSCFunction> function;
            if (token == SQLNWTVEConvertTZ) {
                function = std::make_unique<SQLRSSCConvertTZ>();
            } else if (token == SQLNWTVECast) {
                int32_t type = tokens.GetType();
                int32_t length = tokens.GetBs4();
                int32_t fixed = tokens.GetBs1() != 0;
                // A longer value could not travel back to the client in one item.
                if (length < 0 || length > kMaxMemoryItem) refuse("CAST target of length " + std::to_string(length));
                function = std::make_unique<SQLRSSCCast>(type, length, fixed);
            } else if (token == SQLNWTVEExtract) {
                function = std::make_unique<SQLRSSCExtract>(tokens.GetDateTimeField());
            } else if (token == SQLNWTVEUpper || token == SQLNWTVELower) {
                function = std::make_unique<SQLRSSCFold>(token == SQLNWTVEUpper);
            } else {
                int32_t language = tokens.GetBs4();
                if (token == SQLNWTVEMLOneLang) function = std::make_unique<SQLRSSCMLOneLang>(language);
                if (token == SQLNWTVEMLLangOf) function = std::make_unique<SQLRSSCMLLangOf>(language);
                if (token == SQLNWTVEMLCheckInLang) function = std::make_unique<SQLRSSCMLCheckInLang>(language);
            }
            FunctionArguments(*function);
            return function;
        }
        case SQLNWTVETextContent: {
            // Done before the operands are read, so that a missing dictionary ends the read here
            // at once, before the text lookup is made.
            TextTable();
            SQLValueExprPtr number = Required();
            SQLValueExprPtr language = Required();
            auto content =
                std::make_unique<SQLRSSCTextContent>(std::move(number), std::move(language), tokens.GetBs4());
            // The lookup is shared by the whole driver process and is not owned by the tree. Its
            // address is good until sql_agent_text_table_reset() destroys it, so this tree must
            // not ask for texts after that.
            content->SetTextTable(&sql_agent_text_table());
            return content;
        }
        case SQLNWTVEPTFunc: {
            std::string_view written = tokens.GetMemory();
            // The name travels with its terminating NUL.
            std::string name(written.substr(0, written.find('\0')));
            std::vector<SQLValueExprPtr> arguments;
            for (int32_t n = Count4(); n > 0; --n) arguments.push_back(Required());
            return std::make_unique<SQLRSSCPTFunc>(std::move(name), std::move(arguments));
        }
        default: unknown_token(token);
    }
}

// The schema that the call returns is not used; what counts is that it is found and left in the
// cache. Only SQLSchemaExNotExists is translated; other exceptions pass through unchanged.
void Reader::TextTable() {
    try {
        sql_schema_get_dd(kTextTable, 0);
    } catch (const SQLSchemaExNotExists&) {
        throw SQLExQDMError(kDictionaryNotFound);
    }
}

SQLAgentTree Reader::Root() {
    SQLAgentTree tree;
    // The token is only peeked at, because for a query RowSource() has to read it again as the
    // token of its first node.
    int16_t token = tokens.PeekToken();
    if (token != SQLNWTETDelete && token != SQLNWTETUpdate) {
        tree.query = RowSource();
        TreeCheckVisitor check;
        tree.query->Accept(check);
        return tree;
    }
    // Takes the token that was peeked at, so that the table name is next.
    tokens.GetToken();
    tree.kind = token == SQLNWTETDelete ? SQLAgentTree::kDelete : SQLAgentTree::kUpdate;
    tree.table = TableName();
    tree.compnr = tokens.GetBs2();
    if (tree.kind == SQLAgentTree::kUpdate) {
        for (int32_t n = Count2(); n > 0; --n) {
            // Columns and values are filled in step: values[n] is the new value of columns[n].
            tree.columns.push_back(tokens.GetBs4());
            tree.values.push_back(Required());
        }
    }
    tree.condition = Condition();
    // A delete without a condition has no expression to check, so no fetch is made for it. An
    // update needs the table in either case, to check its column numbers.
    if (tree.condition || tree.kind == SQLAgentTree::kUpdate) {
        // Serves the checks alone: it supplies the column count and the descriptors for the
        // references and is destroyed at the end of the block. It is a QDB fetch whatever leaf
        // maker the Reader has; that maker still serves the tables of subqueries in the condition
        // and the values.
        SQLRSQDBFetch table(tree.table, tree.compnr, nullptr);
        for (int32_t column : tree.columns) {
            if (column < 0 || column >= table.NumResultCols()) refuse("no column " + std::to_string(column));
        }
        // The new values are checked as the condition is: they are evaluated over the same row.
        const auto check = [&](auto& node) {
            TreeCheckVisitor check;
            // The condition and the values stand outside any row source, so the table is pushed by
            // hand as the one that their references read from. Without it they would have no
            // source and be refused.
            check.PushRowSource(table);
            node.Accept(check);
        };
        if (tree.condition) check(*tree.condition);
        for (const auto& value : tree.values) check(*value);
    }
    return tree;
}

}  // namespace

// A leaf maker given by the caller wins over the prepare value. Otherwise a query with the
// kPrepareNativeFetch bit gets native fetches, while a delete or an update gets QDB fetches for
// its subqueries even with that bit set.
SQLAgentTree sql_agent_create_tree(SQLTokenString& tokens, int32_t prepare_value, SQLAgentParameterTable& parameters,
                                   const SQLAgentLeafMaker& leaves) {
    // Peeking leaves the read position alone, so that Root() finds the same first token.
    const int16_t first = tokens.PeekToken();
    const bool changes = first == SQLNWTETDelete || first == SQLNWTETUpdate;
    if (leaves || changes || (prepare_value & kPrepareNativeFetch) == 0) {
        return Reader(tokens, parameters, leaves).Root();
    }
    // The Reader keeps a reference to the maker, and this variable lives until Root() has
    // returned.
    const SQLAgentLeafMaker native = sql_agent_native_leaf;
    return Reader(tokens, parameters, native).Root();
}

// The hint parameter has no name because it is not used: index hints in the packet are still read
// and checked by Reader::Table, but have no effect on a native fetch.
std::unique_ptr<SQLRowSource> sql_agent_native_leaf(std::string_view table, int32_t compnr, const SQLIndexHint*) {
    return std::make_unique<SQLRSNatFetch>(table, compnr);
}

}  // namespace tarv::driver
