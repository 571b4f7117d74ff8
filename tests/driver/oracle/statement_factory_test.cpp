/*
 * Checks the SQL text that the Oracle statement factory writes for expressions, comparisons and IN
 * subqueries, and how it numbers and trims parameters. A case builds engine expressions over named
 * columns, passes them to the factory with a scope that resolves those columns, and prints the
 * resulting node to compare its text. What Oracle cannot express is expected as an
 * SQLExUnsupported exception. The text also depends on state of the process, namely the store
 * mode, the server version and the uses_varchar property, which the fixture sets up or restores
 * around each case.
 */
#include <gtest/gtest.h>

#include "driver/common/server_property.h"
#include "driver/oracle/records.h"
#include "driver/oracle/statement_factory.h"
#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/exec/expressions/substr.h"
#include "sql/exec/rowsource/project.h"
#include "sql/exec/rowsource/union.h"
#include "sql/native/scope_stack.h"
#include "sql/native/support/native_table.h"
#include "sql/support/rows.h"
#include "sql/wire/parameter.h"
#include "text/store_mode.h"

namespace tarv::driver {
namespace {

/// Prints a row-source column reference as its descriptor's name.
class Named : public SQLRSNatValueExpr {
public:
    explicit Named(std::string name) : name_(std::move(name)) {}
    void Print(Printer& printer, SQLRSNatPrintContext&) const override { printer.Print(name_.c_str()); }
    // Answers as a column reference would, since this node stands in for one in the scope.
    bool IsColumnRef() const override { return true; }

private:
    std::string name_;
};

// One map serves all the cases and is not cleared between them, so an index handed out by column()
// stays valid. It is allocated once and not freed, so no destructor runs on it at exit.
SQLNatColumnMap& columns() {
    static SQLNatColumnMap& map = *new SQLNatColumnMap;
    return map;
}

/// `nullable` 2 may be NULL, 1 cannot.
std::unique_ptr<SQLRSSCColumnRef> column(const char* name, int32_t type, int32_t length = 0, int8_t nullable = 2) {
    // The node is added first and its position taken afterwards: with five entries in the map, the
    // new one gets index 5. The expression holds this index, and the name is found through the map
    // when the factory translates it.
    columns().push_back(std::make_shared<Named>(name));
    return std::make_unique<SQLRSSCColumnRef>(0, static_cast<int32_t>(columns().size()) - 1,
                                              ColumnDescriptor(name, type, length, false, kLengthFixed, nullable, 1));
}

// Each call starts with a new print context, so parameters counted in one print do not shift the
// numbers of the next.
template <class Node>
std::string print(const Node& node) {
    SQLRSNatPrintContext context;
    StringPrinter printer;
    node->Print(printer, context);
    return printer.GetText();
}

class OracleFactory : public testing::Test {
protected:
    void SetUp() override {
        previous = TSSset_mbstore_mode(StoreMode::kClassic);
        columns().reserve(64);
        // The scope gets the address of the shared map, so columns that a case adds after SetUp
        // are found through it too.
        leaves.Push(&columns());
        SQLRSNatStatementFactory::SetInstance(&factory);
        // The version is set before each case because one of them lowers it to show that
        // REGEXP_LIKE depends on it.
        ora_server_version = {19, 0, 0, 0, 0};
    }
    // Undoes the changes to process-wide settings here and not in the cases, so that they are
    // undone after a failed assertion too.
    void TearDown() override {
        SQLRSNatStatementFactory::SetInstance(nullptr);
        TSSset_mbstore_mode(previous);
        dbs_properties().uses_varchar = false;
    }

    SQLRSNatStatementFactory& factory = *SQLRSOracleStatementFactory::Instance();
    SQLRSNatScopeStack leaves;
    StoreMode previous{};
};

TEST_F(OracleFactory, WritesOraclesFunctionsAndLiterals) {
    const auto t = column("t", QUARL_TIMESTAMP);
    const auto u = column("u", QUARL_TIMESTAMP);
    const auto d = column("d", QUARL_DATE);
    const auto i = column("i", QUARL_INTEGER);
    const auto s = column("s", QUARL_STRING, 10);
    // These two cannot be NULL, while s may be. Oracle's || takes NULL as empty text, so s || b
    // needs a CASE to give NULL for a NULL s; a||b can be written plainly.
    const auto a = column("a", QUARL_STRING, 4, 1);
    const auto b = column("b", QUARL_STRING, 4, 1);
    // Positions count from 1 and a start before that uses up length. Start 0 with length 5 covers
    // positions 0 to 4, which leaves SUBSTR(s,1,4). Start -3 with length 2 ends before the text,
    // which leaves length 0. A start known only at run time is raised to 1 by GREATEST.
    const SQLRSSCIntegerConst zero(0), five(5), minus_three(-3), two(2);
    const SQLRSSCStringConst pattern("an.*"), plus("a+");
    // Oracle takes empty text as NULL, so an empty constant is written as one blank, and a trim
    // that leaves nothing gives one blank unless its operand was NULL. Intervals are split into
    // days and time: 1000000 seconds are 11 days (950400) and 49600 seconds, or 13:46:40, and the
    // two-digit day count calls for DAY(2). Of -90061 seconds, one day leaves 3661, or 01:01:01.
    const std::pair<std::string, std::string> cases[] = {
        {print(factory.createStrConst("")), "' '"},
        {print(factory.createStrConst("it's")), "'it''s'"},
        {print(factory.createSubtract(leaves, *t, *u)), "(CAST( t AS TIMESTAMP)-u)"},
        {print(factory.createModulo(leaves, *i, *i)), "MOD(i,i)"},
        {print(factory.createConcatenate(leaves, *a, *b)), "(a||b)"},
        {print(factory.createConcatenate(leaves, *s, *b)), "CASE WHEN s IS NOT NULL THEN (s || b) END"},
        {print(factory.createConcatenate(leaves, *s, *s)),
         "CASE WHEN s IS NOT NULL AND s IS NOT NULL THEN (s || s) END"},
        {print(factory.createSubstring(leaves, *s, zero, &five)), "SUBSTR(s,1,4)"},
        {print(factory.createSubstring(leaves, *s, minus_three, &two)), "SUBSTR(s,1,0)"},
        {print(factory.createSubstring(leaves, *s, two, nullptr)), "SUBSTR(s,2)"},
        {print(factory.createSubstring(leaves, *s, *i, nullptr)), "SUBSTR(s,GREATEST(1,i))"},
        {print(factory.createCast(leaves, *t, {QUARL_DATE, 0, 0})), "TRUNC(t)"},
        {print(factory.createCast(leaves, *d, {QUARL_STRING, 10, 0})), "TO_CHAR(d,'YYYY-MM-DD')"},
        {print(factory.createExtract(leaves, *d, 1)), "EXTRACT(MONTH FROM d)"},
        {print(factory.createExtract(leaves, *t, 5)), "EXTRACT(SECOND FROM CAST(t AS TIMESTAMP))"},
        {print(factory.createIntervalSecondsConst(leaves, 0)), "(INTERVAL '0 00:00:00' DAY(1) TO SECOND)"},
        {print(factory.createIntervalSecondsConst(leaves, -90061)), "(INTERVAL '-1 01:01:01' DAY(1) TO SECOND)"},
        {print(factory.createIntervalSecondsConst(leaves, 1000000)), "(INTERVAL '11 13:46:40' DAY(2) TO SECOND)"},
        {print(factory.createRawConst(leaves, std::string("\x01\xAB", 2))), "HEXTORAW('01AB')"},
        {print(factory.createRawConst(leaves, "")), "HEXTORAW('')"},
        {print(factory.createTrim(leaves, 1, nullptr, *s)),
         "COALESCE(TRIM(TRAILING ' ' FROM s), CASE WHEN s IS NULL THEN NULL ELSE ' ' END)"},
        {print(factory.createRegexpLike(leaves, *s, pattern)), "REGEXP_LIKE(s,'^'||'an.*'||'$')"},
    };
    for (const auto& [printed, expected] : cases) EXPECT_EQ(printed, expected);
    // A pattern that Oracle reads otherwise, or that is not known before the statement runs, is the engine's.
    EXPECT_THROW(factory.createRegexpLike(leaves, *s, plus), SQLExUnsupported);
    EXPECT_THROW(factory.createRegexpLike(leaves, *s, *b), SQLExUnsupported);
    // The same pattern was accepted above, so the version alone makes the difference. REGEXP_LIKE
    // came with Oracle 10.
    ora_server_version = {9, 2, 0, 0, 0};
    EXPECT_THROW(factory.createRegexpLike(leaves, *s, pattern), SQLExUnsupported);
}

TEST_F(OracleFactory, WritesNationalLiteralsInTheUnicodeStore) {
    // TearDown puts the former mode back. The empty constant is still one blank, now with the N
    // prefix of a national literal.
    TSSset_mbstore_mode(StoreMode::kUtfT);
    EXPECT_EQ(print(factory.createStrConst("")), "N' '");
}

TEST_F(OracleFactory, NumbersMarkersInTextOrderAndListsEachUse) {
    SQLParameter first, second;
    const SQLRSNatValueExprPtr markers[] = {factory.createParameterRef(leaves, first),
                                            factory.createParameterRef(leaves, second),
                                            factory.createParameterRef(leaves, first)};
    // The three markers share one context, which does the counting. The first parameter is used
    // twice and gets two numbers, 1 and 3, so its value is bound once for each use. Index 2 of the
    // context is the third marker.
    SQLRSNatPrintContext context;
    StringPrinter printer;
    for (const auto& marker : markers) marker->Print(printer, context);
    EXPECT_EQ(printer.GetText(), ":1:2:3");
    ASSERT_EQ(context.GetParameterCount(), 3);
    EXPECT_EQ(context.GetParameter(2)->GetSQLParameter(), &first);
}

TEST_F(OracleFactory, ComparesWithoutTrailingBlanksWhereAnOperandLosesThem) {
    // The factory compares lists of operands; each list here holds one, and compare takes over
    // both expressions.
    const auto compare = [&](std::unique_ptr<SQLRSSCValueExpr> left, std::unique_ptr<SQLRSSCValueExpr> right) {
        pSQLRSSCValueExprList lefts, rights;
        lefts.push_back(std::move(left));
        rights.push_back(std::move(right));
        return print(factory.createComparison(leaves, kNatEqual, lefts, rights));
    };
    // Builds a new column at each call, because compare consumes its operands.
    const auto s = [] { return column("s", QUARL_STRING, 6); };
    const auto padded = [] { return std::make_unique<SQLRSSCStringConst>("AB  "); };
    EXPECT_EQ(compare(s(), padded()), "s='AB  '") << "CHAR columns compare blank-padded";
    const auto substring = [&] {
        return std::make_unique<SQLRSSCSubstr>(column("s", QUARL_STRING, 6), std::make_unique<SQLRSSCIntegerConst>(1),
                                               std::make_unique<SQLRSSCIntegerConst>(3));
    };
    // In Oracle, RTRIM of an all-blank text gives NULL. COALESCE turns that back into one blank,
    // and the CASE keeps a NULL that was there before. The column n cannot be NULL, so it needs no
    // CASE.
    EXPECT_EQ(compare(substring(), column("n", QUARL_STRING, 6, kColumnNotNullable)),
              "COALESCE(RTRIM(SUBSTR(s,1,3)),CASE WHEN SUBSTR(s,1,3) IS NULL THEN NULL ELSE ' ' END)="
              "COALESCE(RTRIM(n),' ')")
        << "a substring loses its blanks: both sides are trimmed, a side that cannot be NULL by the short form";
    EXPECT_EQ(compare(substring(), std::make_unique<SQLRSSCStringConst>("   ")),
              "COALESCE(RTRIM(SUBSTR(s,1,3)),CASE WHEN SUBSTR(s,1,3) IS NULL THEN NULL ELSE ' ' END)=' '")
        << "an all-blank constant is one blank";
    EXPECT_EQ(compare(column("i", QUARL_INTEGER), std::make_unique<SQLRSSCIntegerConst>(1)), "i=1");
    // The comparisons above rely on this being false, so the switch comes after them. Now the
    // constant loses its blanks while the column is written as it stands.
    dbs_properties().uses_varchar = true;
    EXPECT_EQ(compare(s(), padded()), "s='AB'") << "VARCHAR2 columns hold no trailing blanks";
    EXPECT_EQ(compare(s(), s()), "s=s");
}

/// SELECT SUBSTR(z,1,2) FROM x, whose output loses its trailing blanks, or SELECT z FROM x.
std::unique_ptr<SQLRowSource> subquery_of_x(bool substring = true) {
    const ColumnDescriptor z = test::sql_column("z", QUARL_STRING, 6);
    SQLRSSCValueExprRefPtrList projection;
    auto column = std::make_unique<SQLRSSCColumnRef>(0, 0, z);
    if (substring) {
        projection.push_back(std::make_unique<SQLRSSCSubstr>(
            std::move(column), std::make_unique<SQLRSSCIntegerConst>(1), std::make_unique<SQLRSSCIntegerConst>(2)));
    } else {
        projection.push_back(std::move(column));
    }
    // The table has no rows, since the subquery is printed and not run.
    return std::make_unique<SQLRSProject>(
        std::make_unique<test::NativeTable>("x", std::vector{z}, std::vector<test::SQLRow>{}), std::move(projection),
        0);
}

TEST_F(OracleFactory, AnInSubqueryTrimsBothSidesWhereItsOutputLosesBlanksAndRefusesAUnionThen) {
    const auto s = column("s", QUARL_STRING, 6);
    // A plain column as output leaves both sides untrimmed; with the substring below, the left
    // side is trimmed as well, so that equal texts still match.
    EXPECT_EQ(print(factory.createInSubquery(leaves, *s, *subquery_of_x(false))), "s IN (SELECT t0.z FROM x t0)");
    EXPECT_EQ(print(factory.createInSubquery(leaves, *s, *subquery_of_x())),
              "COALESCE(RTRIM(s),CASE WHEN s IS NULL THEN NULL ELSE ' ' END) IN (SELECT "
              "COALESCE(RTRIM(SUBSTR(t0.z,1,2)),CASE WHEN SUBSTR(t0.z,1,2) IS NULL THEN NULL ELSE ' ' END) FROM x t0)");
    SQLRSUnion united(subquery_of_x(), subquery_of_x(), 0);
    // A try block is used because the text of the refusal is checked too. ADD_FAILURE is reached
    // when the call does not throw.
    try {
        factory.createInSubquery(leaves, *s, united);
        ADD_FAILURE() << "a union's output column cannot be trimmed";
    } catch (const SQLExUnsupported& refusal) {
        EXPECT_STREQ(refusal.what(), "Output columns on query expression (subquery) must be trimmed");
    }
}

TEST_F(OracleFactory, TrimsAParameterAtBindTime) {
    SQLParameter parameter;
    parameter.GetValueStore().SetString("AB  ");
    // The wrapper is made once and reads the parameter anew at each use: the second value, set
    // after it was built, is trimmed as well.
    SQLTrimmedStringParameter trimmed(parameter);
    const char* data = nullptr;
    int32_t length = 0;
    trimmed.GetData(data, length);
    EXPECT_EQ(std::string(data, length), "AB");
    parameter.GetValueStore().SetString("   ");
    EXPECT_EQ(trimmed.GetValueStore().GetLength(), 0) << "bound as one blank, as every empty text";
}

TEST_F(OracleFactory, ATrimmedParameterIsDeclaredAsTheOneItWraps) {
    SQLParameter parameter;
    parameter.SetType(QUARL_STRING, 6, 1);
    // With no value present, the type and length below can come from nothing but the declaration.
    parameter.SetNull();
    const SQLTrimmedStringParameter trimmed(parameter);
    EXPECT_EQ(trimmed.GetType(), QUARL_STRING) << "a NULL value binds by the declared type";
    EXPECT_EQ(trimmed.GetStrLength(), 6);
}

}  // namespace
}  // namespace tarv::driver
