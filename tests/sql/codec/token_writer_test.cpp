/*
 * Pins the exact bytes that the token writer produces for expressions, conditions, row sources,
 * hints and table leaves. One group of helpers builds small input trees, and another assembles the
 * expected bytes from tagged items without calling the writer. The level handed to the writer is
 * that of the query where the written tree starts. A column reference that reaches beyond that
 * tree goes out as a parameter and is entered in the SQLOuterCRef2ParamList, so tests check that
 * list beside the bytes. The last tests cover the size limit of a text and the trees that stop the
 * process.
 */
#include "sql/codec/token_writer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "sql/base/exceptions.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/conditions/like.h"
#include "sql/exec/conditions/subquery_conditions.h"
#include "sql/exec/expressions/case.h"
#include "sql/exec/expressions/cast.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/extract.h"
#include "sql/exec/expressions/fold.h"
#include "sql/exec/expressions/ml_functions.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/exec/expressions/pt_func.h"
#include "sql/exec/expressions/reinterpret_cast.h"
#include "sql/exec/expressions/scalar_subquery.h"
#include "sql/exec/expressions/substr.h"
#include "sql/exec/expressions/text_content.h"
#include "sql/exec/hints.h"
#include "sql/exec/rowsource/clear_unref.h"
#include "sql/exec/rowsource/const_left_outer_join.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/hints_operator.h"
#include "sql/exec/rowsource/join.h"
#include "sql/exec/rowsource/prepare.h"
#include "sql/exec/rowsource/project.h"
#include "sql/exec/rowsource/sort.h"
#include "sql/exec/rowsource/union.h"
#include "sql/support/rows.h"
#include "sql/wire/parameter.h"

namespace tarv::test {
namespace {

/// A leaf that keeps its table's token string, as the network fetch does.
class TokenLeaf final : public SQLRSMemoryFetch, public SQLTokenStringLeaf {
public:
    // The leaf has one integer column and no rows. Its tokens are written once, for tccom001 and
    // company 100, so tests get the same bytes by calling sql_write_table_leaf with these
    // arguments.
    TokenLeaf() : SQLRSMemoryFetch({sql_column("a", QUARL_INTEGER)}, {}) {
        sql_write_table_leaf(tokens, "tccom001", 100, nullptr);
    }
    // The reference points into this leaf and is valid as long as the leaf lives.
    const SQLTokenString& GetTokenString() const override { return tokens; }

private:
    SQLTokenString tokens;
};

// Returns a copy, so the bytes stay valid after the token string is reset and written again.
std::string bytes(const SQLTokenString& tokens) {
    return std::string(tokens.GetContent());
}

// A token is tag 7 and a two-byte code, low byte first: 414 is 0x019E and becomes 07 9E 01.
std::string token(int16_t code) {
    return std::string{7, static_cast<char>(code & 0xff), static_cast<char>(code >> 8)};
}
// Tag 2 and two bytes, low byte first. Negative values keep their two's complement form: -1
// becomes 02 FF FF.
std::string bs2(int16_t value) {
    return std::string{2, static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff)};
}
// Tag 3 and four bytes, low byte first: -2 becomes 03 FE FF FF FF.
std::string bs4(int32_t value) {
    std::string item{3};
    for (int n = 0; n < 4; ++n) item += static_cast<char>((value >> (8 * n)) & 0xff);
    return item;
}
// Tag, two-byte length, then the text itself. The length is explicit, so the text may hold zero
// bytes, and it can be 65535 at most.
std::string memory(std::string_view text) {
    return std::string{static_cast<char>(SQLNWTmemory), static_cast<char>(text.size() & 0xff),
                       static_cast<char>(text.size() >> 8)} +
           std::string(text);
}
// Level and column are both two-byte items, so an outer level such as -1 fits without a special
// form.
std::string colref(int16_t level, int16_t column) {
    return token(SQLNWTVEColRef) + bs2(level) + bs2(column);
}

// Level 0 is the query the reference stands in and -1 the one around it. The descriptor is the
// same for each number, so only level and number tell two of these columns apart.
SQLValueExprPtr column(int32_t level, int32_t number) {
    return std::make_unique<SQLRSSCColumnRef>(level, number, sql_column("c", QUARL_INTEGER));
}

// Wraps each side in a list of one, which is why the expected bytes carry a count of 1. The
// operator is the internal code: 0 is equal, 3 greater than, 4 less than or equal.
SQLSearchCondPtr compare(SQLValueExprPtr left, int oper, SQLValueExprPtr right) {
    pSQLRSSCValueExprList l, r;
    l.push_back(std::move(left));
    r.push_back(std::move(right));
    return std::make_unique<SQLRSSCComparison>(std::move(l), oper, std::move(r));
}

// The list of outer references belongs to the caller, so several writes can share one and reuse
// its parameters.
std::string write(const SQLRSSCValueExpr& expression, int32_t level, SQLOuterCRef2ParamList& outer) {
    SQLTokenString tokens;
    sql_write_value_expr(tokens, &expression, level, outer);
    return bytes(tokens);
}

TEST(TokenWriter, ConstantsAndComparisonsHaveTheirWireForm) {
    SQLOuterCRef2ParamList outer;
    // Spelled out byte by byte, which ties the helpers to the real form: 0x0228 is token 552, then
    // tag 3 and the value 7. The length 8 is given because the literal contains zero bytes.
    EXPECT_EQ(write(SQLRSSCIntegerConst(7), 0, outer), std::string("\x07\x28\x02\x03\x07\x00\x00\x00", 8));

    SQLTokenString tokens;
    // Codes and tokens do not run in step: code 3 gives 414 and code 4, just below, gives 413.
    SQLSearchCondPtr greater = compare(column(0, 1), 3, column(0, 4));
    sql_write_search_cond(tokens, greater.get(), 0, outer);
    EXPECT_EQ(bytes(tokens), token(414) + bs2(1) + colref(0, 1) + colref(0, 4));
    tokens.Reset();
    SQLSearchCondPtr less_equal = compare(column(0, 1), 4, column(0, 4));
    sql_write_search_cond(tokens, less_equal.get(), 0, outer);
    EXPECT_EQ(bytes(tokens).substr(0, 3), token(413));

    // The missing length is written as a Null token, so a substring has three operands on the wire
    // either way.
    SQLRSSCSubstr substr(column(0, 0), std::make_unique<SQLRSSCIntegerConst>(2), nullptr);
    EXPECT_EQ(write(substr, 0, outer), token(511) + colref(0, 0) + token(552) + bs4(2) + token(SQLNWTNull));
    EXPECT_TRUE(outer.IsEmpty());
}

/// An item of eight bytes, little-endian, after its tag.
template <class Value>
std::string eight(int tag, Value value) {
    std::string item{static_cast<char>(tag)};
    uint64_t bits = 0;
    // Copying the bits lets doubles and 64-bit integers share one path; the value must be eight
    // bytes wide. 1.5 has the bits 0x3FF8000000000000 and gives six zero bytes, then F8 3F.
    std::memcpy(&bits, &value, 8);
    for (int n = 0; n < 8; ++n) item += static_cast<char>((bits >> (8 * n)) & 0xff);
    return item;
}

TEST(TokenWriter, EachConstantReinterpretationAndParameterReferenceHasItsTokenAndItems) {
    struct Case {
        SQLValueExprPtr expression;
        std::string written;
    };
    auto one = [] { return std::make_unique<SQLRSSCIntegerConst>(1); };
    // The reference is given the parameter's address, so the parameter is declared before the
    // table and outlives it. Its number is read with GetId because it is not a fixed value.
    SQLParameter parameter;
    parameter.SetType(QUARL_STRING, 8, 1);
    // Contents go out unchanged: "ab " keeps its blank and has length 3, and the raw constant
    // keeps its zero byte. A timestamp takes an eight-byte item, since 1 << 40 would not fit in
    // four. A reinterpretation names its target type before its operand.
    Case cases[] = {
        {std::make_unique<SQLRSSCParameterRef>(&parameter),
         token(541) + bs4(parameter.GetId()) + token(SQLNWTTypeString) + bs4(8) + bs4(1)},
        {std::make_unique<SQLRSSCStringConst>(""), token(551) + memory("")},
        {std::make_unique<SQLRSSCStringConst>("ab "), token(551) + memory("ab ")},
        {std::make_unique<SQLRSSCRawConst>(std::string_view("\x01\x00", 2)),
         token(558) + memory(std::string_view("\x01\x00", 2))},
        {std::make_unique<SQLRSSCIntegerConst>(-2), token(552) + bs4(-2)},
        {std::make_unique<SQLRSSCRealConst>(1.5), token(553) + eight(SQLNWTdouble, 1.5)},
        {std::make_unique<SQLRSSCDateConst>(5), token(554) + bs4(5)},
        {std::make_unique<SQLRSSCTimestampConst>(int64_t{1} << 40), token(555) + eight(SQLNWTbs8, int64_t{1} << 40)},
        {std::make_unique<SQLRSSCReinterpretCast>(one(), QUARL_DATE), token(530) + token(104) + token(552) + bs4(1)},
        {std::make_unique<SQLRSSCReinterpretCast>(one(), QUARL_TIMESTAMP),
         token(530) + token(105) + token(552) + bs4(1)},
        {std::make_unique<SQLRSSCReinterpretCast>(one(), QUARL_INTERVAL_DAYS),
         token(530) + token(106) + token(552) + bs4(1)},
        {std::make_unique<SQLRSSCReinterpretCast>(one(), QUARL_INTERVAL_SECONDS),
         token(530) + token(107) + token(552) + bs4(1)},
    };
    for (const Case& c : cases) {
        SQLOuterCRef2ParamList outer;
        // Level 2 is an arbitrary choice here: none of these nodes is a column reference, so the
        // level must not change the bytes.
        EXPECT_EQ(write(*c.expression, 2, outer), c.written);
        EXPECT_TRUE(outer.IsEmpty());
    }
}

TEST(TokenWriter, CaseFormsWriteTheirClausesWithNullForWhatIsMissing) {
    auto integer = [](int32_t value) { return std::make_unique<SQLRSSCIntegerConst>(value); };
    SQLOuterCRef2ParamList outer;

    SQLRSSCCase::WhenClauses simple_clauses(2);
    simple_clauses[0].when = integer(1);
    simple_clauses[0].result = integer(10);
    // The second clause has no result on purpose, and the case has no ELSE. The bytes therefore
    // read: operand, count 2, 1 with 10, 2 with Null, and a final Null.
    simple_clauses[1].when = integer(2);
    SQLRSSCSimpleCase simple(column(0, 0), std::move(simple_clauses), nullptr);
    EXPECT_EQ(write(simple, 0, outer), token(559) + colref(0, 0) + bs4(2) + token(552) + bs4(1) + token(552) + bs4(10) +
                                           token(552) + bs4(2) + token(SQLNWTNull) + token(SQLNWTNull));

    SQLRSSCCase::WhenClauses searched_clauses(1);
    // A searched case has no operand before the count, and a whole condition stands where the
    // simple form has a value. The result is missing here while the ELSE is present.
    searched_clauses[0].condition = compare(column(0, 1), 0, column(0, 4));
    SQLRSSCSearchedCase searched(std::move(searched_clauses), integer(3));
    EXPECT_EQ(write(searched, 0, outer), token(562) + bs4(1) + token(410) + bs2(1) + colref(0, 1) + colref(0, 4) +
                                             token(SQLNWTNull) + token(552) + bs4(3));

    std::vector<SQLValueExprPtr> arguments;
    arguments.push_back(column(0, 2));
    arguments.push_back(integer(0));
    SQLRSSCCoalesce coalesce(std::move(arguments));
    // COALESCE counts its arguments in a four-byte item, unlike the functions in the next test,
    // which use two bytes.
    EXPECT_EQ(write(coalesce, 0, outer), token(563) + bs4(2) + colref(0, 2) + token(552) + bs4(0));
}

TEST(TokenWriter, FunctionsWriteTheirIdTheirDataTheArgumentCountAndTheArguments) {
    // Adds columns 0, 1 and so on as arguments and hands the function back, so a table row can
    // build it in one expression.
    auto with = [](std::unique_ptr<SQLRSSCFunction> function, int arguments) {
        for (int n = 0; n < arguments; ++n) function->AddArgument(column(0, n));
        return function;
    };
    struct Case {
        std::unique_ptr<SQLRSSCFunction> function;
        std::string written;
    };
    // Data of a function stands between its token and the count. A cast writes type, length and a
    // one-byte item; an extract writes a token for the field. A fold has no data, as its direction
    // picks the token: 1 gives 573 and 0 gives 574.
    Case cases[] = {
        {with(std::make_unique<SQLRSSCConvertTZ>(), 3),
         token(570) + bs2(3) + colref(0, 0) + colref(0, 1) + colref(0, 2)},
        {with(std::make_unique<SQLRSSCCast>(QUARL_STRING, 5, 1), 1),
         token(571) + token(SQLNWTTypeString) + bs4(5) + std::string{SQLNWTbs1, 1} + bs2(1) + colref(0, 0)},
        {with(std::make_unique<SQLRSSCCast>(QUARL_INTEGER, 0, 0), 1),
         token(571) + token(SQLNWTTypeInteger) + bs4(0) + std::string{SQLNWTbs1, 0} + bs2(1) + colref(0, 0)},
        {with(std::make_unique<SQLRSSCExtract>(kFieldDay), 1), token(572) + token(132) + bs2(1) + colref(0, 0)},
        {with(std::make_unique<SQLRSSCFold>(1), 1), token(573) + bs2(1) + colref(0, 0)},
        {with(std::make_unique<SQLRSSCFold>(0), 1), token(574) + bs2(1) + colref(0, 0)},
    };
    for (const Case& c : cases) {
        SQLOuterCRef2ParamList outer;
        // The function's name is added to the failure text to show which row went wrong.
        EXPECT_EQ(write(*c.function, 0, outer), c.written) << c.function->GetFunctionName();
    }
}

TEST(TokenWriter, ConnectivesWriteTheirOperandsInOrder) {
    // The expected operands are shared by the checks, while the conditions are built anew each
    // time because the connective takes ownership of them.
    const std::string first = token(410) + bs2(1) + colref(0, 1) + colref(0, 4);
    const std::string second = token(410) + bs2(1) + colref(0, 2) + colref(0, 3);
    auto write_condition = [](const SQLRSSCSearchCond& condition) {
        SQLOuterCRef2ParamList outer;
        SQLTokenString tokens;
        sql_write_search_cond(tokens, &condition, 0, outer);
        return bytes(tokens);
    };
    EXPECT_EQ(
        write_condition(SQLRSSCAnd(compare(column(0, 1), 0, column(0, 4)), compare(column(0, 2), 0, column(0, 3)))),
        token(400) + bs2(2) + first + second);
    EXPECT_EQ(
        write_condition(SQLRSSCOr(compare(column(0, 1), 0, column(0, 4)), compare(column(0, 2), 0, column(0, 3)))),
        token(401) + bs2(2) + first + second);
    // NOT has exactly one operand, so no count stands between its token and the operand.
    EXPECT_EQ(write_condition(SQLRSSCNot(compare(column(0, 1), 0, column(0, 4)))), token(402) + first);
}

TEST(TokenWriter, ComparisonsRangesSetsAndNullTestsWriteTheirTokenTheirCountAndTheirOperands) {
    auto write_condition = [](const SQLRSSCSearchCond& condition) {
        SQLOuterCRef2ParamList outer;
        SQLTokenString tokens;
        sql_write_search_cond(tokens, &condition, 0, outer);
        return bytes(tokens);
    };
    // The operators in their internal order; the tokens go by the table, not by the codes.
    const int16_t kTokens[] = {410, 411, 412, 414, 413, 415};
    for (int oper = 0; oper < 6; ++oper) {
        pSQLRSSCValueExprList left, right;
        left.push_back(column(0, 0));
        left.push_back(column(0, 1));
        right.push_back(column(0, 2));
        right.push_back(column(0, 3));
        // The count is the width of the row value, not the number of operands: two columns on each
        // side give a count of 2 followed by four references.
        EXPECT_EQ(write_condition(SQLRSSCComparison(std::move(left), oper, std::move(right))),
                  token(kTokens[oper]) + bs2(2) + colref(0, 0) + colref(0, 1) + colref(0, 2) + colref(0, 3))
            << oper;
    }
    pSQLRSSCValueExprList operands, lower, upper;
    operands.push_back(column(0, 0));
    lower.push_back(column(0, 1));
    upper.push_back(column(0, 2));
    // One count serves the three lists, since operand, lower and upper bound have the same width.
    EXPECT_EQ(write_condition(SQLRSSCBetween(std::move(operands), std::move(lower), std::move(upper))),
              token(420) + bs2(1) + colref(0, 0) + colref(0, 1) + colref(0, 2));
    pSQLRSSCValueExprList set;
    set.push_back(column(0, 1));
    set.push_back(column(0, 2));
    // The tested value stands before the count because the count covers just the set.
    EXPECT_EQ(write_condition(SQLRSSCInSet(column(0, 0), std::move(set))),
              token(421) + colref(0, 0) + bs2(2) + colref(0, 1) + colref(0, 2));
    // A null test has a single operand and writes no count.
    EXPECT_EQ(write_condition(SQLRSSCIsNull(column(0, 3))), token(425) + colref(0, 3));
}

TEST(TokenWriter, PassThroughFunctionsAndTextContentHaveTheirWireForm) {
    SQLOuterCRef2ParamList outer;
    SQLRSSCPTFunc bare("NOW", {});
    // The name goes out with its closing zero, so "NOW" has length 4. The expected string is given
    // its length because the zero would otherwise end it.
    EXPECT_EQ(write(bare, 0, outer), token(561) + memory(std::string("NOW\0", 4)) + bs4(0));
    std::vector<SQLValueExprPtr> arguments;
    arguments.push_back(column(0, 2));
    arguments.push_back(std::make_unique<SQLRSSCIntegerConst>(5));
    SQLRSSCPTFunc round("ROUNDX", std::move(arguments));
    EXPECT_EQ(write(round, 0, outer),
              token(561) + memory(std::string("ROUNDX\0", 7)) + bs4(2) + colref(0, 2) + token(552) + bs4(5));

    SQLRSSCTextContent single(column(0, 1), std::make_unique<SQLRSSCStringConst>("2"), 12);
    // The number given to the constructor, 12, is the last item, after the column and the language
    // constant.
    EXPECT_EQ(write(single, 0, outer), token(560) + colref(0, 1) + token(SQLNWTVEStringConst) + memory("2") + bs4(12));
    // The company of each row stays behind: the multi-company form carries -1.
    SQLRSSCTextContent multi(column(0, 1), std::make_unique<SQLRSSCStringConst>("2"), column(0, 3), "tccom001");
    EXPECT_EQ(write(multi, 0, outer), token(560) + colref(0, 1) + token(SQLNWTVEStringConst) + memory("2") + bs4(-1));
}

TEST(TokenWriter, MultiLanguageFunctionsWriteTheirIdTheLanguageAndTheArgument) {
    SQLOuterCRef2ParamList outer;
    SQLRSSCMLOneLang one(2);
    one.AddArgument(column(0, 1));
    // The function's own number comes first as a four-byte item, then the two-byte argument count:
    // 2 and then 1 in this case.
    EXPECT_EQ(write(one, 0, outer), token(575) + bs4(2) + bs2(1) + colref(0, 1));
    SQLRSSCMLLangOf lang_of(63);
    lang_of.AddArgument(column(0, 1));
    EXPECT_EQ(write(lang_of, 0, outer), token(576) + bs4(63) + bs2(1) + colref(0, 1));
    SQLRSSCMLCheckInLang check(0);
    check.AddArgument(column(0, 1));
    EXPECT_EQ(write(check, 0, outer), token(577) + bs4(0) + bs2(1) + colref(0, 1));
}

TEST(TokenWriter, LikeWritesItsEscapeOnlyInAnsiForm) {
    SQLOuterCRef2ParamList outer;
    SQLTokenString tokens;
    // The last argument picks the form. With 1 the token is 426 and a place for the escape
    // follows, filled with Null when there is none; with 0 the token is 422 and nothing follows
    // the pattern. A reader must go by the token to know whether an escape comes.
    SQLRSSCLike ansi(column(0, 0), std::make_unique<SQLRSSCStringConst>("a%"), nullptr, 1);
    sql_write_search_cond(tokens, &ansi, 0, outer);
    std::string pattern = token(551) + std::string("\x06\x02\x00", 3) + "a%";
    EXPECT_EQ(bytes(tokens), token(426) + colref(0, 0) + pattern + token(SQLNWTNull));
    tokens.Reset();
    SQLRSSCLike regexp(column(0, 0), std::make_unique<SQLRSSCStringConst>("a%"), nullptr, 0);
    sql_write_search_cond(tokens, &regexp, 0, outer);
    EXPECT_EQ(bytes(tokens), token(422) + colref(0, 0) + pattern);
}

TEST(TokenWriter, OuterReferencesInsideTheTreeStayColumnsAndOthersBecomeOneParameter) {
    // EXISTS (SELECT ... WHERE inner column 2 = outer column 5), written from level 0.
    SQLOuterCRef2ParamList outer;
    SQLTokenString tokens;
    // The filter stands one level below the tree's own level 0. From there -1 leads back to level
    // 0, which is part of the written tree, so the reference can stay a column.
    SQLRSSCExists exists(
        std::make_unique<SQLRSFilter>(std::make_unique<TokenLeaf>(), compare(column(0, 2), 0, column(-1, 5))));
    sql_write_search_cond(tokens, &exists, 0, outer);
    // Written with the same table and company as TokenLeaf uses, so its bytes equal the end of the
    // expected string.
    SQLTokenString leaf;
    sql_write_table_leaf(leaf, "tccom001", 100, nullptr);
    EXPECT_EQ(bytes(tokens),
              token(424) + token(304) + token(410) + bs2(1) + colref(0, 2) + colref(-1, 5) + bytes(leaf));
    EXPECT_TRUE(outer.IsEmpty());

    // The same reference in a tree whose own level 0 is the subquery: a parameter, the same one each time.
    SQLRSSCColumnRef reference(-1, 5, ColumnDescriptor("c", QUARL_STRING, 12, false, kLengthFixed, 1, 1));
    // From level 0 the reference leads out of the tree. Its first write makes a parameter, and the
    // second must find that entry by level and column instead of adding another.
    std::string once = write(reference, 0, outer);
    EXPECT_EQ(write(reference, 0, outer), once);
    // An assertion that ends the test, because the next line reads the first entry.
    ASSERT_EQ(outer.GetEntries().size(), 1U);
    const SQLOuterCRef2Param& entry = outer.GetEntries()[0];
    EXPECT_EQ(entry.level, -1);
    EXPECT_EQ(entry.column, 5);
    EXPECT_EQ(entry.parameter->GetType(), QUARL_STRING);
    // Type, length 12 and depth 1 come from the column's descriptor, so the parameter describes
    // itself without the outer query.
    EXPECT_EQ(once, token(541) + bs4(entry.parameter->GetId()) + token(SQLNWTTypeString) + bs4(12) + bs4(1));
}

TEST(TokenWriter, AScalarSubqueryWritesItsTreeOneLevelDeeper) {
    // (SELECT ... WHERE outer column 5 = column 3 of the query around the outer one), written from level 0.
    auto around = std::make_unique<SQLRSSCColumnRef>(-2, 3, sql_column("c", QUARL_INTEGER));
    // Copied now because the comparison below takes ownership of the reference.
    const ColumnDescriptor described = around->GetDescriptor();
    SQLRSSCScalarSubquery subquery(
        std::make_unique<SQLRSFilter>(std::make_unique<TokenLeaf>(), compare(column(-1, 5), 0, std::move(around))));
    SQLOuterCRef2ParamList outer;
    const std::string written = write(subquery, 0, outer);
    // Inside the subquery -1 means the written query and stays a column, while -2 reaches one
    // query further and becomes a parameter.
    ASSERT_EQ(outer.GetEntries().size(), 1U) << "only the reference beyond the written tree is a parameter";
    const SQLOuterCRef2Param& entry = outer.GetEntries()[0];
    // The level is stored as seen from level 0 of the written tree: -2 inside the subquery, one
    // level deeper, is -1 from there.
    EXPECT_EQ(entry.level, -1);
    EXPECT_EQ(entry.column, 3);
    SQLTokenString leaf;
    sql_write_table_leaf(leaf, "tccom001", 100, nullptr);
    EXPECT_EQ(written, token(550) + token(304) + token(410) + bs2(1) + colref(-1, 5) + token(541) +
                           bs4(entry.parameter->GetId()) + token(SQLNWTTypeInteger) + bs4(described.length) +
                           bs4(described.depth) + bytes(leaf));
}

TEST(TokenWriter, ProjectionsAndHintsWriteTheirMarkers) {
    SQLOuterCRef2ParamList outer;
    SQLTokenString tokens;
    SQLRSSCValueExprRefPtrList columns;
    columns.emplace_back(column(0, 0));
    SQLRSProject project(std::make_unique<SQLRSHints>(std::make_unique<TokenLeaf>(), SQLHints()), std::move(columns),
                         0);
    sql_write_row_source(tokens, project, 0, outer);
    SQLTokenString leaf;
    sql_write_table_leaf(leaf, "tccom001", 100, nullptr);
    // Parents come before children: the projection with its one column, then the hints operator,
    // then the leaf. Empty hints still write the token 41, which closes a hint list.
    EXPECT_EQ(bytes(tokens), token(300) + token(80) + bs2(1) + colref(0, 0) + token(310) + token(41) + bytes(leaf));

    tokens.Reset();
    SQLRSConstLeftOuterJoin join(std::make_unique<TokenLeaf>(), nullptr);
    sql_write_row_source(tokens, join, 0, outer);
    EXPECT_EQ(bytes(tokens), token(305) + token(SQLNWTNull) + bytes(leaf)) << "a condition handed to the child";

    // Seven values are set, but the buffer size of 9 does not appear in the expected bytes. The
    // text goes out with its closing zero, so "x" has length 2, and 41 ends the list as it does
    // for empty hints.
    SQLHints hints;
    hints.SetArrayFetching(1);
    hints.SetArrayFetchingSize(50);
    hints.SetBufferSize(9);
    hints.SetOrdered();
    hints.SetString("x");
    hints.SetRowMode(1);
    hints.SetNoHints();
    tokens.Reset();
    sql_write_hint_items(tokens, hints);
    EXPECT_EQ(bytes(tokens), token(1011) + token(1013) + bs4(50) + token(1014) + token(1015) +
                                 std::string("\x06\x02\x00x\x00", 5) + token(1017) + token(1018) + token(41));
}

// Each operator's token, its own items, then its operands: a sort's keys, a union's ALL, a join's type and Null for
// a missing condition, a filter's condition before its child.
TEST(TokenWriter, OperatorsWriteTheirTokenTheirItemsAndThenTheirInputs) {
    SQLOuterCRef2ParamList outer;
    SQLTokenString leaf;
    sql_write_table_leaf(leaf, "tccom001", 100, nullptr);
    const std::string table = bytes(leaf);

    // The tree is built from the inside out, as each operator takes ownership of its input,
    // whereas the bytes below run from the outermost operator inwards.
    auto joined = std::make_unique<SQLRSJoin>(kJoinLeftOuter, std::make_unique<TokenLeaf>(),
                                              std::make_unique<TokenLeaf>(), nullptr);
    auto both = std::make_unique<SQLRSUnion>(std::move(joined), std::make_unique<TokenLeaf>(), 1);
    auto filtered = std::make_unique<SQLRSFilter>(std::move(both), compare(column(0, 0), 3, column(0, 1)));
    SQLRSSort sorted(std::make_unique<SQLRSPrepare>(std::move(filtered)),
                     {{.column = 1, .language = -1, .order = 1}, {.column = 0, .language = 2, .order = 0}}, 0);
    SQLTokenString tokens;
    sql_write_row_source(tokens, sorted, 0, outer);
    // Each sort key is column, language and a direction token: order 1 gives 51 and order 0 gives
    // 50, with language -1 written as a plain two-byte item. The three tables stand together at
    // the end because the join's two inputs are followed directly by the union's second.
    EXPECT_EQ(bytes(tokens), token(302) + bs2(2) + bs2(1) + bs2(-1) + token(51) + bs2(0) + bs2(2) + token(50) +
                                 token(301) + token(304) + token(414) + bs2(1) + colref(0, 0) + colref(0, 1) +
                                 token(309) + bs2(1) + token(306) + token(121) + token(40) + table + table + table);
}

TEST(TokenWriter, LeavesWriteTheirIndexHints) {
    SQLTokenString tokens;
    SQLIndexHint hint;
    hint.count = 2;
    hint.indexes = {3, 1};
    hint.order = SQLIndexHint::kDescending;
    sql_write_table_leaf(tokens, "tccom001", 7, &hint);
    // The table name has no closing zero here, so its length is 8. The count and the index numbers
    // are one-byte items with tag 1: 2, then 3 and 1 in the given order, and then the direction.
    EXPECT_EQ(bytes(tokens), token(308) + std::string("\x06\x08\x00", 3) + "tccom001" + bs2(7) + token(1002) +
                                 std::string("\x01\x02\x01\x03\x01\x01", 6) + token(51));
    tokens.Reset();
    hint.count = 0;
    sql_write_table_leaf(tokens, "tccom001", 7, &hint);
    // With a count of 0 another token, 1003, ends the leaf: no index numbers and no direction
    // follow it, although the hint still says descending.
    EXPECT_EQ(bytes(tokens).substr(bytes(tokens).size() - 3), token(1003));
}

TEST(TokenWriter, ATextOverTheItemLimitIsRefused) {
    SQLOuterCRef2ParamList outer;
    SQLTokenString tokens;
    // One byte more than a two-byte length can express.
    SQLRSSCStringConst text(std::string(65536, 'x'));
    try {
        sql_write_value_expr(tokens, &text, 0, outer);
        // Reached when nothing is thrown; without it a writer that accepts the text would pass
        // unnoticed.
        FAIL() << "written";
    } catch (const SQLException& failure) {
        EXPECT_STREQ(failure.GetSQLState(), "22001");
    }
    SQLRSSCStringConst longest(std::string(65535, 'x'));
    // Drops anything the refused write may have left, so that the length below counts one
    // constant.
    tokens.Reset();
    sql_write_value_expr(tokens, &longest, 0, outer);
    // Three bytes for the token, three for tag and length, and the text: 65541 in all.
    EXPECT_EQ(tokens.GetLength(), 3 + 3 + 65535);
}

// A tree that the optimiser cannot have handed over stops the engine with the writer's message.
TEST(TokenWriter, NodesWithoutAFormStopTheEngine) {
    SQLOuterCRef2ParamList outer;
    SQLTokenString tokens;
    SQLRSSCReinterpretCast multi_language(std::make_unique<SQLRSSCIntegerConst>(1), QUARL_ML_STRING);
    // The statement runs in a child process, so tokens and outer keep their state here and can be
    // used again below.
    EXPECT_DEATH(sql_write_value_expr(tokens, &multi_language, 0, outer), "Unexpected type 512");
    SQLRSSCExtract field(6);
    field.AddArgument(column(0, 0));
    EXPECT_DEATH(sql_write_value_expr(tokens, &field, 0, outer), "Unexpected date time field 6");
    // An outer column of a type without a token.
    SQLRSSCColumnRef blob(-1, 0, sql_column("b", QUARL_BLOB));
    // The type matters only because the column lies outside the tree: a parameter carries its
    // type, while a plain column reference is just level and number.
    EXPECT_DEATH(sql_write_value_expr(tokens, &blob, 0, outer), "Unexpected type 1024");
    SQLRSClearUnref clear(std::make_unique<TokenLeaf>(), {}, ' ');
    EXPECT_DEATH(sql_write_row_source(tokens, clear, 0, outer),
                 "Unexpected message SQLRSClearUnref::createTokenString");
    SQLIndexHint hint;
    hint.count = 1;
    // The cast forces in a value to reach the writer's check, and the message repeats it.
    hint.order = static_cast<SQLIndexHint::Order>(3);
    EXPECT_DEATH(sql_write_table_leaf(tokens, "tccom001", 0, &hint), "Unexpected 3");
}

}  // namespace
}  // namespace tarv::test
