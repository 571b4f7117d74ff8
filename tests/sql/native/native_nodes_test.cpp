/*
 * Builds native SQL nodes by hand and checks the text they print and what they answer to
 * ContainsScalarSubquery. Stub operands with a fixed text and a fixed answer stand in the operand
 * places, so a difference points at the node under test. Most checks print through a helper that
 * starts a new context for each node, while the derived table test shares one context because
 * numbering lives there. The last test sends a node to the logger printer and reads the captured
 * stderr with tracing off and on.
 */
#include <gtest/gtest.h>

#include "sql/base/value_types.h"
#include "sql/native/case_exprs.h"
#include "sql/native/constants.h"
#include "sql/native/predicates.h"
#include "sql/native/queries.h"
#include "sql/native/tables.h"
#include "sql/support/sql_settings.h"

namespace tarv {
namespace {

using Expr = SQLRSNatValueExprPtr;

// Context and printer are new on each call, so no numbering carries over from one case to the
// next. Being a template, it takes a node of any type that has a matching Print.
template <class Node>
std::string print(const Node& node) {
    SQLRSNatPrintContext context;
    StringPrinter printer;
    node.Print(printer, context);
    return printer.GetText();
}

/// Prints its name; answers ContainsScalarSubquery as told.
class Leaf : public SQLRSNatValueExpr {
public:
    explicit Leaf(std::string name, bool subquery = false) : name_(std::move(name)), subquery_(subquery) {}
    bool ContainsScalarSubquery() const override { return subquery_; }
    void Print(Printer& printer, SQLRSNatPrintContext&) const override { printer.Print(name_.c_str()); }

private:
    std::string name_;
    bool subquery_;
};

// The counterpart of Leaf for places that need a condition. Its text is fixed, so only the answer
// about subqueries can be chosen.
class Cond : public SQLRSNatSearchCond {
public:
    explicit Cond(bool subquery = false) : subquery_(subquery) {}
    bool ContainsScalarSubquery() const override { return subquery_; }
    void Print(Printer& printer, SQLRSNatPrintContext&) const override { printer.Print("cond"); }

private:
    bool subquery_;
};

// Hands the stub out as a shared pointer to the base type, so one operand can be used in several
// nodes.
Expr leaf(const char* name, bool subquery = false) {
    return std::make_shared<Leaf>(name, subquery);
}

TEST(NativeNodes, PrintTheirExactText) {
    const Expr x = leaf("x");
    // Several cases pin edges. A null result inside a CASE prints as NULL with a space before it,
    // whereas a null else prints nothing. The unknown codes 7 and 9 leave out the keyword or
    // function name but keep the rest. A quote is doubled, and a string constant ends at its first
    // zero byte, so the five bytes of ab, zero, cd print as 'ab'. A raw constant keeps its zero
    // byte and prints 00ab. The timestamp cases take the first second of 1970 and the largest
    // signed 32-bit count.
    const std::pair<std::string, std::string> cases[] = {
        {print(SQLRSNatSimpleCase(x, {leaf("1"), leaf("2")}, {leaf("'a'"), nullptr}, leaf("'c'"))),
         "CASE x WHEN 1 THEN 'a' WHEN 2 THEN  NULL else 'c' END"},
        {print(SQLRSNatSearchedCase({std::make_shared<Cond>()}, {leaf("r")}, nullptr)), "CASE  WHEN cond THEN r END"},
        {print(SQLRSNatSimpleCase(x, {}, {}, nullptr)), "CASE x END"},
        {print(SQLRSNatCoalesce({x, leaf("0")})), "COALESCE(x,0)"},
        {print(SQLRSNatTrim(kNatTrimBoth, nullptr, leaf("c"))), "TRIM(BOTH ' ' FROM c)"},
        {print(SQLRSNatTrim(kNatTrimLeading, leaf("'-'"), leaf("c"))), "TRIM(LEADING '-' FROM c)"},
        {print(SQLRSNatTrim(7, nullptr, leaf("c"))), "TRIM(' ' FROM c)"},
        {print(SQLRSNatSetFuncSpec(kNatCount, x)), "COUNT(x)"},
        {print(SQLRSNatSetFuncSpec(kNatAvg, x)), "AVG(x)"},
        {print(SQLRSNatSetFuncSpec(9, x)), "(x)"},
        {print(SQLRSNatStrConst("O'Neil")), "'O''Neil'"},
        {print(SQLRSNatStrConst("")), "''"},
        {print(SQLRSNatStrConst(std::string("ab\0cd", 5))), "'ab'"},
        {print(SQLRSNatRawConst(std::string("\x00\xab", 2))), "x'00ab'"},
        {print(SQLRSNatIntervalSecondsConst(-90)), "interval -90 second"},
        {print(SQLRSNatIntervalDaysConst(3)), "interval 3 day"},
        {print(SQLRSNatTimestampConst(0)), "timestamp '1970-01-01 00:00:00'"},
        {print(SQLRSNatTimestampConst(2147483647)), "timestamp '2038-01-19 03:14:07'"},
        {print(SQLRSNatBetween({leaf("v")}, {leaf("1")}, {leaf("9")})), "(v>=1) and (v<=9)"},
        {print(SQLRSNatInSet(x, {leaf("1"), leaf("2"), leaf("3")})), "x IN (1,2,3)"},
        {print(SQLRSNatNot(std::make_shared<Cond>())), "not(cond)"},
        {print(SQLRSNatLike(x, leaf("'a%'"), nullptr)), "x like 'a%'"},
        {print(SQLRSNatLike(x, leaf("'a!%'"), leaf("'!'"))), "x like 'a!%' escape '!'"},
    };
    for (const auto& [printed, expected] : cases) EXPECT_EQ(printed, expected);
}

// Operands that may be absent are passed as nullptr, which must be skipped rather than followed.
// In the positive cases one operand alone carries the flag, so a node that forgot to ask it would
// answer false.
TEST(NativeNodes, ContainsScalarSubqueryLooksAtEveryPresentOperandOnly) {
    const Expr plain = leaf("x");
    const Expr deep = leaf("s", true);
    EXPECT_FALSE(SQLRSNatLike(plain, plain, nullptr).ContainsScalarSubquery());
    EXPECT_TRUE(SQLRSNatLike(plain, plain, deep).ContainsScalarSubquery());
    EXPECT_FALSE(SQLRSNatTrim(kNatTrimBoth, nullptr, plain).ContainsScalarSubquery());
    EXPECT_TRUE(SQLRSNatTrim(kNatTrimBoth, deep, plain).ContainsScalarSubquery());
    EXPECT_FALSE(SQLRSNatSimpleCase(plain, {plain}, {nullptr}, nullptr).ContainsScalarSubquery());
    EXPECT_TRUE(SQLRSNatSimpleCase(plain, {plain}, {nullptr}, deep).ContainsScalarSubquery());
    EXPECT_TRUE(SQLRSNatSearchedCase({std::make_shared<Cond>(true)}, {plain}, nullptr).ContainsScalarSubquery());
    EXPECT_TRUE(SQLRSNatBetween({plain}, {plain}, {deep}).ContainsScalarSubquery());
    EXPECT_TRUE(SQLRSNatInSet(plain, {plain, deep}).ContainsScalarSubquery());
    EXPECT_TRUE(SQLRSNatNot(std::make_shared<Cond>(true)).ContainsScalarSubquery());
    EXPECT_TRUE(SQLRSNatCoalesce({plain, deep}).ContainsScalarSubquery());
    // The operand has no subquery here, so the set function has nothing to report.
    EXPECT_FALSE(SQLRSNatSetFuncSpec(kNatMax, plain).ContainsScalarSubquery());
}

TEST(NativeNodes, TwoDerivedTablesOfOneStatementGetTwoNumbersThatStay) {
    auto query = std::make_shared<SQLRSNatQuerySpec>();
    auto items = std::make_shared<SQLRSNatSelectList>();
    items->push_back(std::make_shared<SQLRSNatValueExprAlias>(nullptr, leaf("1")));
    query->SetSelectList(items);
    // Both tables wrap the same query object, so the two numbers must come from the tables and not
    // from the query inside them.
    SQLRSNatDerivedTable first(query);
    SQLRSNatDerivedTable second(query);
    SQLRSNatPrintContext context;
    StringPrinter printer;
    first.Print(printer, context);
    second.Print(printer, context);
    // Printing the first table again in the same context must reuse its number instead of taking a
    // third one.
    first.Print(printer, context);
    const std::string& text = printer.GetText();
    EXPECT_NE(text.find(") d0"), std::string::npos) << text;
    EXPECT_NE(text.find(") d1"), std::string::npos) << text;
    // The searched text is four characters long, so finding its last occurrence at size minus 4
    // means that the whole text ends in d0. A new number for the repeated table would put another
    // ending there.
    EXPECT_EQ(text.rfind(") d0"), text.size() - 4) << text;
}

TEST(NativeNodes, TheLoggerPrinterWritesOnlyWhileTheLoggerTraces) {
    const SQLRSNatStrConst text("O'Neil");
    for (const int32_t flags : {0, 1}) {
        test::set_sql_trace(flags);
        // Capturing starts before the printer exists and ends before tracing is switched off, so
        // whatever the printer writes to stderr in between is included.
        testing::internal::CaptureStderr();
        SQLRSNatPrintContext context;
        LoggerPrinter printer;
        text.Print(printer, context);
        const std::string written = testing::internal::GetCapturedStderr();
        test::set_sql_trace(0);
        // The two sides are compared as booleans: with flag 0 the text must be missing, with flag
        // 1 it must be there.
        EXPECT_EQ(written.find("'O''Neil'") != std::string::npos, flags != 0) << flags << ": " << written;
    }
}

}  // namespace
}  // namespace tarv
