/*
 * Builds substring expressions by hand and takes them through type collection, type and array
 * checks, casts, name resolution and creation of the evaluable form. Two node kinds are compared
 * throughout: the plain substring, and the undecided form whose one argument is a start or an
 * array index depending on its operand. Failures are caught with raised_by and compared by state,
 * message and line, where an empty state means that nothing was raised. The name tests first push
 * a MemoryScopeLevel, since identifiers are looked up on the scope stack.
 */
#include "sql/plan/expressions/substr.h"

#include "plan_fixture.h"
#include "sql/exec/expressions/indexing.h"
#include "sql/exec/expressions/substr.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/constants.h"
#include "sql/plan/expressions/identifier.h"
#include "sql/plan/expressions/indexing.h"
#include "sql/plan/expressions/parameter_ref.h"
#include "sql/wire/parameter.h"

namespace tarv::test {
namespace {

// Depth 1 gives a plain column and the larger depths used below (2, 3 and 5) give array columns.
// The id is the second number of a dump, as in ColumnRef(0,0).
SQLVTSCValueExprPtr column_of(int32_t type, int32_t id = 0, int32_t depth = 1) {
    return std::make_unique<SQLVTSCColumnRef>(0, id, column("c", type, depth));
}

SQLVTSCValueExprPtr integer(int32_t value) {
    return std::make_unique<SQLVTSCIntegerConst>(value);
}

SQLVTSCValueExprPtr substr(SQLVTSCValueExprPtr string, SQLVTSCValueExprPtr start, SQLVTSCValueExprPtr length) {
    auto result = std::make_unique<SQLVTSCSubstr>(std::move(string), std::move(start), std::move(length));
    result->lineNumber = 5;
    return result;
}

// The argument has no fixed meaning yet: with an operand of depth 5 it is an index, with one of
// depth 1 it is the start of a substring.
SQLVTSCValueExprPtr undecided(SQLVTSCValueExprPtr operand, SQLVTSCValueExprPtr argument) {
    auto result = std::make_unique<SQLVTSCSubstrOrIndexing>(std::move(operand), std::move(argument));
    result->lineNumber = 5;
    return result;
}

TEST(PlanSubstr, TypesComeFromTheStringAndPositionsMustBeIntegers) {
    EXPECT_EQ(substr(column_of(QUARL_RAW), integer(1), nullptr)->GetTypeFlags().Get(),
              static_cast<uint32_t>(QUARL_RAW));
    struct Case {
        SQLVTSCValueExprPtr expression;
        bool in_types;  // raised by AddTypeFlags, else by CheckTypes
        const char* message;
    };
    // A plain array, because the rows hold move-only pointers, which a vector filled from a braced
    // list would have to copy.
    Case cases[] = {
        {substr(column_of(QUARL_INTEGER), integer(1), integer(2)), true,
         "Invalid type for operand of substring operator. Expected type STRING or RAW"},
        {substr(column_of(QUARL_STRING), column_of(QUARL_STRING), nullptr), false,
         "Invalid type for operand of substring operator. Expected type INTEGER"},
        {substr(column_of(QUARL_STRING), integer(1), column_of(QUARL_REAL)), false,
         "Invalid type for operand of substring operator. Expected type INTEGER"},
        {undecided(column_of(QUARL_DATE), integer(1)), false,
         "Invalid type for operand of substring operator. Expected type STRING or RAW"},
        {undecided(column_of(QUARL_STRING), column_of(QUARL_STRING)), false,
         "Invalid type for operand of substring operator. Expected type INTEGER"},
        {undecided(column_of(QUARL_INTEGER, 0, 5), column_of(QUARL_STRING)), false,
         "Invalid type for array index. Expected type INTEGER"},
    };
    for (Case& c : cases) {
        RaisedError error = raised_by([&] {
            // The two calls are not interchangeable. A plain substring refuses an INTEGER operand
            // while its type flags are collected, but the undecided form reports a DATE operand
            // from CheckTypes.
            if (c.in_types)
                c.expression->GetTypeFlags();
            else
                c.expression->CheckTypes();
        });
        EXPECT_EQ(error.message, c.message);
        // The state follows from the message: the last row speaks of an array index and has 42T07,
        // the rows about the substring operator have 42T06.
        EXPECT_EQ(error.state, std::string(c.message).find("index") != std::string::npos ? "42T07" : "42T06");
        EXPECT_EQ(error.line, 5);
    }
}

TEST(PlanSubstr, CastAcceptsStringOrRawAndMakesThePositionsIntegers) {
    // The parameter references keep pointers to these objects, so the parameters are declared
    // before the expression and outlive it. The cast stores its result in them, which is where the
    // test reads it.
    SQLParameter string, start, length;
    SQLVTSCValueExprPtr part =
        substr(std::make_unique<SQLVTSCParameterRef>(&string), std::make_unique<SQLVTSCParameterRef>(&start),
               std::make_unique<SQLVTSCParameterRef>(&length));
    // Just the string takes the requested type RAW; start and length become INTEGER whatever type
    // the caller asks for.
    sql_cast(part, QUARL_RAW, 0);
    EXPECT_EQ(string.GetType(), QUARL_RAW);
    EXPECT_EQ(start.GetType(), QUARL_INTEGER);
    EXPECT_EQ(length.GetType(), QUARL_INTEGER);
    // INTEGER is neither STRING nor RAW, and the message names the type that was asked for, not
    // the type of the operand.
    RaisedError error = raised_by([&] { sql_cast(part, QUARL_INTEGER, 0); });
    EXPECT_EQ(error.state, "42T09");
    EXPECT_EQ(error.message, "Type conflict on substring expression. Type INTEGER expected");

    SQLVTSCValueExprPtr element = undecided(column_of(QUARL_INTEGER, 0, 5), integer(2));
    EXPECT_EQ(raised_by([&] { sql_cast(element, QUARL_REAL, 0); }).message,
              "Type conflict on indexing expression. Type REAL expected");
    // sql_cast works on the owning pointer and may replace what it holds, so a new expression is
    // made after the refusal. With promotion 1 the INTEGER element is accepted as REAL, which
    // promotion 0 refused.
    element = undecided(column_of(QUARL_INTEGER, 0, 5), integer(2));
    EXPECT_EQ(raised_by([&] { sql_cast(element, QUARL_REAL, 1); }).state, "");
    // Promotion does not turn a STRING into a DATE. The message speaks of a substring because this
    // operand is no array, while the element above was reported as indexing.
    SQLVTSCValueExprPtr tail = undecided(column_of(QUARL_STRING), integer(2));
    EXPECT_EQ(raised_by([&] { sql_cast(tail, QUARL_DATE, 1); }).message,
              "Type conflict on substring expression. Type DATE expected");
}

TEST(PlanSubstr, TheUndecidedFormFollowsTheOperandsDepth) {
    // Depth 5 makes the operand an array, so 2 is an index and the type is that of the element,
    // INTEGER.
    SQLVTSCValueExprPtr element = undecided(column_of(QUARL_INTEGER, 0, 5), integer(2));
    EXPECT_EQ(element->GetTypeFlags().Get(), static_cast<uint32_t>(QUARL_INTEGER));
    EXPECT_TRUE(element->IsSubstrOrIndexing());
    EXPECT_NE(dynamic_cast<SQLRSSCIndexing*>(element->CreateRS({}).get()), nullptr);
    SQLVTSCValueExprPtr tail = undecided(column_of(QUARL_STRING), integer(2));
    EXPECT_EQ(tail->GetTypeFlags().Get(), static_cast<uint32_t>(QUARL_STRING));
    EXPECT_NE(dynamic_cast<SQLRSSCSubstr*>(tail->CreateRS({}).get()), nullptr);
    // The dump is taken after CreateRS and still shows the undecided node: the choice shapes the
    // evaluable form and leaves the plan node as it was.
    EXPECT_EQ(dump_of(*tail), "SubstrOrIndexing(ColumnRef(0,0),IntegerConst(2))");

    struct Case {
        SQLVTSCValueExprPtr expression;
        const char* message;
    };
    // The first two rows differ in the operand alone: the same kind of array argument is called an
    // index after an array and a start after a string. In the last two rows the plain substring
    // refuses an array as its string and as its length, with one common message.
    Case cases[] = {
        {undecided(column_of(QUARL_INTEGER, 0, 5), column_of(QUARL_INTEGER, 1, 3)),
         "Index in array indexing operator is an array value"},
        {undecided(column_of(QUARL_STRING), column_of(QUARL_INTEGER, 1, 3)), "Start of substring is an array value"},
        {substr(column_of(QUARL_STRING, 0, 2), integer(1), nullptr), "Array value not allowed in substring expression"},
        {substr(column_of(QUARL_STRING), integer(1), column_of(QUARL_INTEGER, 1, 2)),
         "Array value not allowed in substring expression"},
    };
    for (Case& c : cases) {
        RaisedError error = raised_by([&] { c.expression->CheckArrayUse(); });
        EXPECT_EQ(error.state, "42I50");
        EXPECT_EQ(error.message, c.message);
    }
}

TEST(PlanSubstr, DumpsEqualityCopiesAndRenumbering) {
    SQLVTSCValueExprPtr open = substr(column_of(QUARL_STRING), integer(2), nullptr);
    SQLVTSCValueExprPtr closed = substr(column_of(QUARL_STRING), integer(2), integer(3));
    EXPECT_EQ(dump_of(*open), "Substr(ColumnRef(0,0),IntegerConst(2),NULL)");
    EXPECT_EQ(dump_of(*closed), "Substr(ColumnRef(0,0),IntegerConst(2),IntegerConst(3))");
    // Compared in both directions, because the missing length is on the left once and on the right
    // once, and neither order may follow the null pointer.
    EXPECT_FALSE(open->Equals(*closed));
    EXPECT_FALSE(closed->Equals(*open));
    EXPECT_TRUE(open->Equals(*open->Clone()));
    EXPECT_TRUE(closed->Equals(*closed->Clone()));
    // The operand and start are the same here, so it is the node kind that makes the two unequal.
    EXPECT_FALSE(open->Equals(*undecided(column_of(QUARL_STRING), integer(2))));

    // Column 0 lies at the start of the renumbered range and becomes 10. The change is made in
    // place and reaches the column inside the substring, while the constants stay as they are.
    closed->MapColumnIds(0, {{0, 4, 10}});
    EXPECT_EQ(dump_of(*closed), "Substr(ColumnRef(0,10),IntegerConst(2),IntegerConst(3))");
}

TEST(PlanSubstr, ACombinedStartIsRefusedAfterEveryOperandIsResolved) {
    SQLVTScopeStack scopes;
    SQLVTreeData data;
    // The name ab is a combined column over columns 0 and 1, that is a and b, and has no single
    // value that a substring could use.
    scopes.Push(std::make_unique<MemoryScopeLevel>(std::vector<ScopeTable>{
        {"t", "t", {column("a", QUARL_STRING), column("b", QUARL_INTEGER)}, -1, {{"ab", {0, 1}}}}}));
    auto identifier = [](const char* text, int32_t line) {
        auto part = std::make_unique<SQLVTSCIdentifier::String>(text);
        part->lineNumber = line;
        return std::make_unique<SQLVTSCIdentifier>(std::move(part));
    };
    // Each identifier has its own line, so the 2 in the error shows that the start is blamed and
    // not the substring, whose line is 5.
    SQLVTSCValueExprPtr part = substr(identifier("a", 1), identifier("ab", 2), identifier("b", 3));
    RaisedError error = raised_by([&] { sql_resolve_names(part, scopes, data, 0, nullptr, 0); });
    EXPECT_EQ(error.state, "42I10");
    EXPECT_EQ(error.message, "Combined column 'ab' used in expression");
    EXPECT_EQ(error.line, 2);

    // The undecided form has its own state and wording for a combined operand, since it can't yet
    // say which of the two expressions it is. The line is again the identifier's, 7, and not the
    // node's 5.
    SQLVTSCValueExprPtr either = undecided(identifier("ab", 7), integer(1));
    RaisedError refused = raised_by([&] { sql_resolve_names(either, scopes, data, 0, nullptr, 0); });
    EXPECT_EQ(refused.state, "42I09");
    EXPECT_EQ(refused.message, "Combined column 'ab' in indexing or substring expression");
    EXPECT_EQ(refused.line, 7);
}

TEST(PlanSubstr, EachFormPassesTheCallersColumnBitsAsItsOwn) {
    SQLVTScopeStack scopes;
    SQLVTreeData data;
    // One BLOB column is plain and one is an array of depth 3, so that substring and indexing both
    // have an operand of their kind. The combined ab covers columns 2 and 3.
    scopes.Push(std::make_unique<MemoryScopeLevel>(
        std::vector<ScopeTable>{{"t",
                                 "t",
                                 {column("doc", QUARL_BLOB), column("arr", QUARL_BLOB, 3), column("ab1", QUARL_INTEGER),
                                  column("ab2", QUARL_INTEGER)},
                                 -1,
                                 {{"ab", {2, 3}}}}}));
    auto name = [](const char* text) {
        return std::make_unique<SQLVTSCIdentifier>(std::make_unique<SQLVTSCIdentifier::String>(text));
    };
    // The BLOB bit is set for every expression passed in, so 42I94 means that the node dropped it
    // before it resolved the operand.
    auto state = [&](SQLVTSCValueExprPtr expression) {
        return raised_by([&] { sql_resolve_names(expression, scopes, data, kMapBlobAllowed, nullptr, 0); }).state;
    };
    // A substring's operands, and the undecided form's operand, lose the caller's BLOB bit; an index and the
    // undecided form's argument keep it.
    EXPECT_EQ(state(substr(name("doc"), integer(1), nullptr)), "42I94");
    EXPECT_EQ(state(substr(column_of(QUARL_STRING), name("doc"), nullptr)), "42I94");
    EXPECT_EQ(state(undecided(name("doc"), integer(1))), "42I94");
    // Name resolution does not ask whether an argument is an INTEGER, so a BLOB column gets
    // through here; argument types are the business of CheckTypes.
    EXPECT_EQ(state(undecided(column_of(QUARL_STRING), name("doc"))), "");
    EXPECT_EQ(state(std::make_unique<SQLVTSCIndexing>(name("arr"), name("doc"))), "");

    // An index keeps the BLOB bit but still may not be a combined column. The state is the one of
    // the undecided form, with a message that names indexing alone.
    SQLVTSCValueExprPtr combined = std::make_unique<SQLVTSCIndexing>(name("arr"), name("ab"));
    RaisedError error = raised_by([&] { sql_resolve_names(combined, scopes, data, kMapBlobAllowed, nullptr, 0); });
    EXPECT_EQ(error.state, "42I09");
    EXPECT_EQ(error.message, "Combined column 'ab' in indexing expression");
}

TEST(PlanSubstr, TheUndecidedSubstringCastsItsOperandWithTheCallersPromotion) {
    for (int32_t promotion : {0, 1}) {
        // A new parameter for each pass, because the cast changes it: promotion 0 fixes the type
        // as STRING, promotion 1 sets the same type but leaves it weak.
        SQLParameter string;
        SQLVTSCValueExprPtr tail = undecided(std::make_unique<SQLVTSCParameterRef>(&string), integer(2));
        sql_cast(tail, QUARL_STRING, promotion);
        EXPECT_EQ(string.GetType(), QUARL_STRING);
        EXPECT_EQ(string.IsWeak(), promotion != 0);
    }
}

TEST(PlanSubstr, TheParsersFormsAreChosenByIndexAndLength) {
    auto operand = [] {
        SQLVTSCValueExprPtr reference = column_of(QUARL_STRING, 0, 3);
        reference->lineNumber = 4;
        return reference;
    };
    // The second argument is the start and the third the index. The index is applied first, so
    // start 1 and index 2 give a substring from 1 of element 2, without a length.
    SQLVTSCValueExprPtr element = sql_make_substr_or_indexing(operand(), integer(1), integer(2), nullptr);
    EXPECT_EQ(dump_of(*element), "Substr(Indexing(ColumnRef(0,0),IntegerConst(2)),IntegerConst(1),NULL)");
    EXPECT_EQ(element->lineNumber, 4);
    // A length settles the matter as well: the result is a plain substring with no indexing below
    // it, though the operand is an array column.
    SQLVTSCValueExprPtr part = sql_make_substr_or_indexing(operand(), integer(1), nullptr, integer(2));
    EXPECT_EQ(dump_of(*part), "Substr(ColumnRef(0,0),IntegerConst(1),IntegerConst(2))");
    // With neither index nor length the form stays undecided. The function goes by the arguments
    // given, not by the operand, whose depth of 3 is already known here.
    SQLVTSCValueExprPtr either = sql_make_substr_or_indexing(operand(), integer(1), nullptr, nullptr);
    EXPECT_TRUE(either->IsSubstrOrIndexing());
    EXPECT_EQ(either->lineNumber, 4);
}

}  // namespace
}  // namespace tarv::test
