/*
 * Checks the SQL text of native expressions, conditions, tables and queries, mostly by comparing
 * it character for character. A fixture loads three data languages and registers a replaceable
 * answer about cross joins, and small helpers assemble columns, items, comparisons and simple
 * SELECTs. Alias numbers and parameter markers are kept in a print context, so an alias gets its
 * number when it is first printed in that context, and a new context starts again at 0. Table
 * sources are laid out by hand to describe how a column is stored. The final test has PostgreSQL
 * prepare a selection of the texts.
 */
#include <gtest/gtest.h>

#include "env/texts/data_languages.h"
#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/native/column_refs.h"
#include "sql/native/queries.h"
#include "sql/native/search_conds.h"
#include "sql/native/subquery.h"
#include "sql/wire/parameter.h"
#include "support/environment.h"
#include "support/postgres/direct_connection.h"

namespace tarv {
namespace {

using Expr = SQLRSNatValueExprPtr;

// The answer is a plain field, so a test can change it between two prints and see the same nodes
// come out differently.
class Questions : public SQLNatServerQuestions {
public:
    int32_t NoCrossJoin() const override { return noCrossJoin; }
    int32_t noCrossJoin = 0;
};

/// A table source over entries that the test lays out as a driver's dictionary would.
class Source : public SQLNatTableSource {
public:
    int32_t GetNumCols() const override { return static_cast<int32_t>(descriptors.size()); }
    // Lookup goes through at(), so a column number outside the table throws instead of reading
    // past the end.
    const ColumnDescriptor& GetColumnDescriptor(int32_t column) const override { return descriptors.at(column); }
    // Returns the first entry of a column. A column stored in several DBMS columns goes on in the
    // following array elements for as long as kNatColContinued is set, so the entries of one
    // column must lie next to each other.
    const SQLNatDBSColumn* GetDBSBaseColumn(int32_t column) const override { return first.at(column); }
    // The pointer leads into this object, so it holds only while the source lives and its text
    // table is not replaced. An empty optional gives null, which means there is no text table.
    const SQLNatTextTable* GetTextTable() const override { return text ? &*text : nullptr; }
    bool HasOwnTimeStamp() const override { return ownTimeStamp; }
    // This constant 0 is what appears in the select list in place of rcd_utc when ownTimeStamp is
    // false.
    Expr CreateTimestampConst() const override { return std::make_shared<SQLRSNatIntConst>(0); }
    bool CastFixedCharColumns() const override { return cast; }
    int32_t TextStoreMode() const override { return mode; }

    // Runs in parallel with first: the same index must describe the same column in both vectors.
    std::vector<ColumnDescriptor> descriptors;
    std::vector<const SQLNatDBSColumn*> first;
    std::optional<SQLNatTextTable> text;
    bool ownTimeStamp = true;
    bool cast = false;
    int32_t mode = 0;
};

// Holds the registered answers and the helpers that the tests share. A new fixture object is made
// for each test, so a changed noCrossJoin does not reach the next one.
class NativePrint : public testing::Test {
protected:
    void SetUp() override {
        // The order fixes the language numbers used throughout: en_US is 0, de is 1 and fr is 2.
        // In a language mask they are the bits 0b001, 0b010 and 0b100.
        al_read_data_langs("en_US:b\nde:a\nfr:a\n");
        sql_nat_set_server_questions(&questions);
    }
    // The registered object is a member of the fixture and dies with it, so the pointer is taken
    // back first.
    void TearDown() override { sql_nat_set_server_questions(nullptr); }

    // A new context for each call makes numbering start at 0, which is why separate expectations
    // can all speak of t0.
    template <class Node>
    static std::string print(const Node& node) {
        SQLRSNatPrintContext context;
        StringPrinter printer;
        node.Print(printer, context);
        return printer.GetText();
    }

    // The node is given the address of the alias, so the alias must outlive the expression.
    // Columns built on the same alias object print the same table number.
    Expr column(const SQLRSNatAlias& alias, const char* name) {
        return std::make_shared<SQLRSNatColRef>(&alias, name, ColumnDescriptor(name, QUARL_INTEGER, 2));
    }

    // Without a name the item gets a null alias and prints the bare expression. With one it prints
    // AS and the name.
    static SQLRSNatValueExprAliasPtr item(Expr expression, const char* name = nullptr) {
        return std::make_shared<SQLRSNatValueExprAlias>(name ? sql_nat_name(name) : nullptr, std::move(expression));
    }

    // Wraps one expression on each side into lists, because a comparison works on rows. This is
    // the row of length one.
    static SQLRSNatSearchCondPtr compare(int32_t code, Expr left, Expr right) {
        return std::make_shared<SQLRSNatComparison>(code, SQLRSNatValueExprList{std::move(left)},
                                                    SQLRSNatValueExprList{std::move(right)});
    }

    /// SELECT of the named columns of a new base table.
    std::shared_ptr<SQLRSNatQuerySpec> select(const char* table, std::vector<const char*> columns) {
        auto from = std::make_shared<SQLRSNatTableName>();
        from->SetName(table);
        auto query = std::make_shared<SQLRSNatQuerySpec>();
        auto list = std::make_shared<SQLRSNatSelectList>();
        // The columns hang on the alias inside the table just created. The query keeps that table
        // alive through its FROM list, so the columns stay valid as long as the query does.
        for (const char* name : columns) list->push_back(item(column(from->GetAlias(), name)));
        query->SetSelectList(list);
        query->GetFromList().push_back(from);
        return query;
    }

    Questions questions;
};

TEST_F(NativePrint, ValueExpressionsPrintTheirExactText) {
    SQLRSNatTableNameAlias alias;
    const Expr a = column(alias, "a");
    const Expr b = column(alias, "b");
    // make_shared cannot deduce a type from a braced list, so this turns the list into a
    // SQLRSNatValueExprList first.
    const auto numbers = [](std::vector<Expr> list) { return SQLRSNatValueExprList(std::move(list)); };
    // Negative constants print with a space in front, since a minus directly before them would
    // otherwise form --, which begins a comment in SQL. In the templates %n stands for argument n
    // counted from 1, and the digits are read as a whole: with ten arguments %10-%1 gives 9-t0.a,
    // not the first argument followed by a 0. A doubled percent sign is left doubled. PTFunc keeps
    // its parentheses without arguments, as in NOW(), while the PTFF form prints CURRENT_DATE
    // bare.
    const std::vector<std::pair<Expr, std::string>> cases = {
        {std::make_shared<SQLRSNatValueExprAlias>(nullptr, a), "t0.a"},
        {std::make_shared<SQLRSNatValueExprAlias>(sql_nat_name("c001"), a), "t0.a AS c001"},
        {std::make_shared<SQLRSNatBinaryExpr>(a, b, kNatPlus), "(t0.a+t0.b)"},
        {std::make_shared<SQLRSNatBinaryExpr>(a, b, kNatConcat), "(t0.a||t0.b)"},
        {std::make_shared<SQLRSNatPTFunc>("UPPER", numbers({a})), "UPPER(t0.a)"},
        {std::make_shared<SQLRSNatPTFunc>("NOW", numbers({})), "NOW()"},
        {std::make_shared<SQLRSNatPTFunc>("COALESCE", numbers({a, b})), "COALESCE(t0.a,t0.b)"},
        {std::make_shared<SQLRSNatPTFFFunc>("CURRENT_DATE", numbers({})), "CURRENT_DATE"},
        {std::make_shared<SQLRSNatPTFFFunc>("SUBSTR(%2,%1)", numbers({a, b})), "SUBSTR(t0.b,t0.a)"},
        {std::make_shared<SQLRSNatPTFFFunc>("(%1 %% 7)", numbers({a})), "(t0.a %% 7)"},
        {std::make_shared<SQLRSNatPTFFFunc>(
             "%10-%1", numbers({a, a, a, a, a, a, a, a, a, std::make_shared<SQLRSNatIntConst>(9)})),
         "9-t0.a"},
        {std::make_shared<SQLRSNatSFCCountStar>(), "COUNT(*)"},
        {std::make_shared<SQLRSNatIntConst>(-5), " -5"},
        {std::make_shared<SQLRSNatIntConst>(0), "0"},
        {std::make_shared<SQLRSNatRealConst>(0.5), "0.5"},
        {std::make_shared<SQLRSNatRealConst>(1e20), "1e+20"},
        {std::make_shared<SQLRSNatRealConst>(1234567890123456.0), "1234567890123456"},
        {std::make_shared<SQLRSNatRealConst>(-0.5), " -0.5"},
        {std::make_shared<SQLRSNatRealConst>(-0.0), " -0"},
    };
    for (const auto& [node, text] : cases) EXPECT_EQ(print(*node), text);
}

TEST_F(NativePrint, AnItemForwardsWhatItsColumnsAreButNotWhatItIs) {
    SQLRSNatTableNameAlias alias;
    const Expr a = column(alias, "a");
    const auto sub = std::make_shared<SQLRSNatScalarSubquery>(select("u", {"x"}));
    const SQLRSNatValueExprAlias plain(nullptr, a);
    EXPECT_TRUE(a->IsColumnRef());
    EXPECT_FALSE(plain.IsColumnRef());
    // The item wraps a scalar subquery and still answers false, whereas the operator and function
    // below pass on what their operands say.
    EXPECT_FALSE(SQLRSNatValueExprAlias(nullptr, sub).ContainsScalarSubquery());
    EXPECT_TRUE(SQLRSNatBinaryExpr(a, sub, kNatMinus).ContainsScalarSubquery());
    EXPECT_TRUE(SQLRSNatPTFunc("F", {a, sub}).ContainsScalarSubquery());
    EXPECT_FALSE(SQLRSNatPTFFFunc("%1", {a}).ContainsScalarSubquery());
    // The parentheses belong to the text of the scalar subquery itself, so a surrounding node need
    // not add them.
    EXPECT_EQ(print(*sub), "(SELECT t0.x FROM u t0)");
}

TEST_F(NativePrint, AliasesAreNumberedInTheOrderOfFirstPrintAndParametersInTheOrderOfMarkers) {
    // Table and derived table aliases draw from one counter, and just the letter differs by type.
    // The derived alias is printed first and becomes d0, so the other becomes t1 and not t0.
    // Printing d0 again does not move the counter.
    SQLRSNatTableNameAlias first;
    SQLRSNatDerivedTableAlias second;
    SQLRSNatPrintContext context;
    StringPrinter printer;
    second.Print(printer, context);
    first.Print(printer, context);
    second.Print(printer, context);
    EXPECT_EQ(printer.GetText(), "d0t1d0");
    // The same alias object gets t0 here although it was t1 before, because the number belongs to
    // the context and not to the alias.
    SQLRSNatPrintContext fresh;
    StringPrinter again;
    first.Print(again, fresh);
    EXPECT_EQ(again.GetText(), "t0");

    // The third argument separates the two: -1 makes a literal parameter, 0 does not. The literal
    // carries its own value, so its type follows the string set below instead of the declared
    // integer.
    SQLRSNatParameterRef one(nullptr, 1, -1, ColumnDescriptor("p", QUARL_INTEGER, 2));
    SQLRSNatParameterRef two(nullptr, 2, 0, ColumnDescriptor("q", QUARL_REAL, 2));
    one.GetValue().SetString("x");
    EXPECT_TRUE(one.IsLiteralParameter());
    EXPECT_FALSE(two.IsLiteralParameter());
    EXPECT_EQ(one.GetType(), QUARL_STRING);
    EXPECT_EQ(two.GetType(), QUARL_REAL);
    // A bound parameter is of its value's type once it has one, else of its declared type.
    SQLParameter bound;
    bound.SetType(QUARL_INTEGER, 0, 1);
    SQLRSNatParameterRef three(&bound, 3, 0, ColumnDescriptor("r", QUARL_REAL, 2));
    EXPECT_EQ(three.GetType(), QUARL_INTEGER);
    // The value store now holds a string, and that wins over both the integer set on the parameter
    // and the declared real.
    bound.GetValueStore().SetString("y");
    EXPECT_EQ(three.GetType(), QUARL_STRING);
    SQLRSNatPrintContext markers;
    StringPrinter text;
    std::vector<int32_t> capacities;
    // The even turns print two and the odd turns print one, so the same two nodes are registered
    // again and again. Each marker needs its own entry, because a question mark is bound by its
    // position.
    for (int i = 0; i < 21; ++i) {
        (i % 2 ? one : two).Print(text, markers);
        capacities.push_back(markers.GetParameterCapacity());
    }
    EXPECT_EQ(text.GetText(), std::string(21, '?'));
    EXPECT_EQ(markers.GetParameterCount(), 21);
    EXPECT_EQ(markers.GetParameter(0), &two);
    EXPECT_EQ(markers.GetParameter(1), &one);
    EXPECT_EQ(markers.GetParameter(20), &two);
    // Index i is the state after i + 1 markers, so the capacity changes just when the old one is
    // exceeded: the 11th marker lifts 10 to 13, the 14th lifts it to 16, the 17th to 20 and the
    // 21st to 26. These steps agree with a growth by three tenths rounded down, for example 13 *
    // 1.3 = 16.9, giving 16.
    EXPECT_EQ(capacities[0], 10);
    EXPECT_EQ(capacities[10], 13);
    EXPECT_EQ(capacities[13], 16);
    EXPECT_EQ(capacities[16], 20);
    EXPECT_EQ(capacities[20], 26);
    EXPECT_EQ(sql_nat_grown_capacity(3, 10), 6);
}

TEST_F(NativePrint, ArrayAndSplitColumnsPrintEveryDbmsColumn) {
    SQLRSNatDerivedTableAlias derived;
    SQLRSNatTableNameAlias own;
    // Over a derived table there is no dictionary entry to read names from, so they are made from
    // the given name and the element number. The 3 in the descriptor sets how many there are.
    const SQLRSNatArrayColRef over_derived(&derived, sql_nat_name("c002"), ColumnDescriptor("x", QUARL_INTEGER, 2, 3));
    EXPECT_EQ(print(over_derived), "d0.c002_1,d0.c002_2,d0.c002_3");
    EXPECT_EQ(over_derived.NumColumns(), 3);
    EXPECT_EQ(*over_derived.GetElementName(3), "c002_3");
    // Elements count from 1, so both 0 and 4 lie outside an array of three.
    EXPECT_THROW(over_derived.GetElementName(4), SQLExUnsupported);
    EXPECT_THROW(over_derived.GetElementName(0), SQLExUnsupported);

    // The continued flag says that the next entry belongs to the same column. The third entry
    // lacks it and ends the array, and the fourth is there to show that reading stops in time.
    const SQLNatDBSColumn entries[] = {{"arr", "arr_1", kNatColContinued},
                                       {"arr", "arr_2", kNatColContinued},
                                       {"arr", "arr_3", 0},
                                       {"other", "other", 0}};
    const SQLRSNatArrayColRef from_dictionary(&own, entries, ColumnDescriptor("arr", QUARL_INTEGER, 2, 3));
    EXPECT_EQ(print(from_dictionary), "t0.arr_1,t0.arr_2,t0.arr_3");
    EXPECT_EQ(*from_dictionary.GetElementName(2), "arr_2");
    try {
        // The call must throw. If it returned, FAIL would end the test, and the message is checked
        // only for the part that names the index and the column.
        from_dictionary.GetElementName(5);
        FAIL();
    } catch (const SQLExUnsupported& error) {
        EXPECT_NE(error.GetMessage().find("Index 5 out of range for column arr"), std::string::npos);
    }
    // Starting at the second entry leaves two DBMS columns up to the one without the continued
    // flag. The descriptor gives no element count, so the 2 expected below comes from walking the
    // entries.
    const SQLRSNatSplitOrCompressedColRef split(&own, entries + 1, ColumnDescriptor("arr", QUARL_STRING, 2));
    EXPECT_EQ(print(split), "t0.arr_2,t0.arr_3");
    EXPECT_EQ(split.NumColumns(), 2);
    EXPECT_TRUE(split.IsSplitOrCompressed());
    EXPECT_EQ(split.GetDBSBaseColumn(), entries + 1);
}

TEST_F(NativePrint, MultiLanguageColumnsReadTheTextTableOfEachLanguageInTheMask) {
    EXPECT_STREQ(sql_nat_lang_code(0), "en_US");
    EXPECT_STREQ(sql_nat_lang_code(1), "de");
    // No language with this number was loaded, and the answer is then the code und instead of a
    // null pointer.
    EXPECT_STREQ(sql_nat_lang_code(63), "und");
    SQLRSNatTableNameAlias alias;
    const SQLNatDBSColumn trin{"v", "vt", 0};
    const SQLNatDBSColumn value{"v", "v", kNatColMlf, 0, 0, &trin};
    // Bit 1 alone is set, so de is read from the text table alias s_de_t0, while en_US and fr come
    // from the table's own alias t0.
    uint64_t mask = 0b010;
    auto ml = std::make_shared<SQLRSNatMLFColRef>(&alias, &mask, &value, ColumnDescriptor("v", QUARL_ML_STRING, 2, 3));
    // Three languages with two DBMS columns each, the indicator vt and the value v.
    EXPECT_EQ(ml->NumColumns(), 6);
    SQLRSNatPrintContext context;
    StringPrinter printer;
    ml->PrintAllLanguages(printer, context, sql_nat_name("c001"));
    EXPECT_EQ(printer.GetText(),
              "t0.vt AS c001_trin_en_US,t0.v AS c001_en_US, s_de_t0.vt AS c001_trin_de, s_de_t0.v AS c001_de,"
              "t0.vt AS c001_trin_fr,t0.v AS c001_fr");
    // Narrowed to one language the indicator is dropped, which leaves a single column. The mask
    // still decides where that column is read.
    EXPECT_EQ(print(SQLRSNatMLOneLang(ml, 0)), "t0.v");
    EXPECT_EQ(print(SQLRSNatMLOneLang(ml, 1)), " s_de_t0.v");
    EXPECT_EQ(SQLRSNatMLOneLang(ml, 1).NumColumns(), 1);

    SQLRSNatDerivedTableAlias derived;
    // The value is itself stored in two DBMS columns, so its names get the suffixes _1 and _2
    // while the indicator has none. With an element count of 1 just en_US is printed, and the
    // derived alias d0 is used although bit 1 of the mask is set.
    const SQLNatDBSColumn pair[] = {{"w", "w1", kNatColMlf | kNatColContinued, 0, 0, &trin}, {"w", "w2", 0}};
    const SQLRSNatMLFColRef over_derived(&derived, &mask, pair, ColumnDescriptor("w", QUARL_ML_STRING, 2, 1),
                                         sql_nat_name("c004"));
    EXPECT_EQ(print(over_derived), "d0.c004_trin_en_US,d0.c004_en_US_1,d0.c004_en_US_2");
}

TEST_F(NativePrint, RowComparisonsExpand) {
    SQLRSNatTableNameAlias alias;
    const Expr a = column(alias, "a"), b = column(alias, "b"), c = column(alias, "c");
    const Expr d = column(alias, "d"), e = column(alias, "e"), f = column(alias, "f");
    // Rows compare from left to right: an earlier pair decides unless it is equal, and the next
    // pair is asked only then. For <= the earlier pairs use the strict sign and the last one keeps
    // <=, so (1,5) <= (1,5) fails on 1<1 but holds through 1=1 AND 5<=5. Inequality needs one
    // differing pair and is joined with OR, in parentheses once there is more than one pair.
    // Equality joins with AND and has no parentheses. The unknown code 6 prints nothing.
    const std::vector<std::tuple<int32_t, SQLRSNatValueExprList, SQLRSNatValueExprList, std::string>> cases = {
        {kNatEqual, {a, b}, {c, d}, "t0.a=t0.c AND t0.b=t0.d"},
        {kNatNotEqual, {a, b}, {c, d}, "(t0.a<>t0.c OR t0.b<>t0.d)"},
        {kNatNotEqual, {a}, {c}, "t0.a<>t0.c"},
        {kNatLess, {a, b}, {c, d}, "(t0.a<t0.c OR t0.a=t0.c AND (t0.b<t0.d))"},
        {kNatLessOrEqual, {a, b}, {c, d}, "(t0.a<t0.c OR t0.a=t0.c AND (t0.b<=t0.d))"},
        {kNatLessOrEqual, {a}, {c}, "(t0.a<=t0.c)"},
        {kNatEqual, {a}, {c}, "t0.a=t0.c"},
        {kNatGreater, {a, b, c}, {d, e, f}, "(t0.a>t0.d OR t0.a=t0.d AND (t0.b>t0.e OR t0.b=t0.e AND (t0.c>t0.f)))"},
        {kNatEqual, {a}, {std::make_shared<SQLRSNatIntConst>(-5)}, "t0.a= -5"},
        {6, {a}, {c}, ""},
    };
    for (const auto& [code, left, right, text] : cases) EXPECT_EQ(print(SQLRSNatComparison(code, left, right)), text);

    const Expr one = std::make_shared<SQLRSNatIntConst>(1);
    const auto both =
        std::make_shared<SQLRSNatAnd>(SQLRSNatSearchCondList{compare(kNatEqual, a, one), compare(kNatEqual, b, one)});
    // AND binds more tightly than OR in SQL, so the inner AND can stand without parentheses, while
    // an OR encloses itself and can be placed in any condition.
    const SQLRSNatOr either({both, compare(kNatEqual, c, one)});
    EXPECT_EQ(print(either), "(t0.a=1 AND t0.b=1 OR t0.c=1)");
    // With no conditions the OR still prints its parentheses and the AND prints nothing at all.
    EXPECT_EQ(print(SQLRSNatOr({})), "()");
    EXPECT_EQ(print(SQLRSNatAnd({})), "");
    EXPECT_EQ(print(SQLRSNatIsNull(a)), "t0.a is null");
    const auto sub = std::make_shared<SQLRSNatScalarSubquery>(select("u", {"x"}));
    EXPECT_TRUE(SQLRSNatIsNull(sub).ContainsScalarSubquery());
    EXPECT_TRUE(SQLRSNatOr({compare(kNatEqual, a, one), compare(kNatLess, a, sub)}).ContainsScalarSubquery());
    // EXISTS holds a whole query but does not count as a scalar subquery, so the answer is false.
    const SQLRSNatExistsSubquery exists(select("u", {"x"}));
    EXPECT_FALSE(exists.ContainsScalarSubquery());
    EXPECT_EQ(print(exists), "EXISTS(SELECT t0.x FROM u t0)");
}

TEST_F(NativePrint, JoinsNestAndFollowNoCrossJoin) {
    auto t = std::make_shared<SQLRSNatTableName>();
    t->SetName("t");
    auto u = std::make_shared<SQLRSNatTableName>();
    u->SetName("u");
    auto v = std::make_shared<SQLRSNatTableName>();
    v->SetName("v");
    // The condition keeps referring to t and u wherever it is used. Its numbers follow the order
    // in which the tables print, so the same object reads t0.k=t1.k in the joins below.
    const auto on = compare(kNatEqual, column(t->GetAlias(), "k"), column(u->GetAlias(), "k"));
    const auto left = std::make_shared<SQLRSNatJoinedTable>(kNatLeftJoin, t, u, on);
    // A join on the left needs no parentheses, since joins already group from left to right. The
    // outer join without a condition prints no ON while noCrossJoin is 0.
    EXPECT_EQ(print(SQLRSNatJoinedTable(kNatFullJoin, left, v, nullptr)),
              "t t0 LEFT JOIN u t1 ON t0.k=t1.k FULL JOIN v t2");
    EXPECT_EQ(print(SQLRSNatJoinedTable(kNatInnerJoin, t, u, nullptr)), "t t0 CROSS JOIN u t1");
    EXPECT_EQ(print(SQLRSNatJoinedTable(kNatRightJoin, t, u, on)), "t t0 RIGHT JOIN u t1 ON t0.k=t1.k");
    // A join on the right nests through its ON, but after CROSS JOIN it is enclosed, or it would join the left.
    const auto right = std::make_shared<SQLRSNatJoinedTable>(kNatRightJoin, u, v, on);
    EXPECT_EQ(print(SQLRSNatJoinedTable(kNatInnerJoin, t, right, nullptr)),
              "t t0 CROSS JOIN (u t1 RIGHT JOIN v t2 ON t0.k=t1.k)");
    EXPECT_EQ(print(SQLRSNatJoinedTable(kNatLeftJoin, t, right, on)),
              "t t0 LEFT JOIN u t1 RIGHT JOIN v t2 ON t0.k=t1.k ON t0.k=t1.k");
    // From here a join without a condition is written with ON 1=1. An inner join then says INNER
    // JOIN instead of CROSS JOIN, and because it has an ON of its own, the join on its right no
    // longer has to be enclosed.
    questions.noCrossJoin = 1;
    EXPECT_EQ(print(SQLRSNatJoinedTable(kNatInnerJoin, t, right, nullptr)),
              "t t0 INNER JOIN u t1 RIGHT JOIN v t2 ON t0.k=t1.k ON 1=1");
    EXPECT_EQ(print(SQLRSNatJoinedTable(kNatInnerJoin, t, u, nullptr)), "t t0 INNER JOIN u t1 ON 1=1");
    EXPECT_EQ(print(SQLRSNatJoinedTable(kNatLeftJoin, t, u, nullptr)), "t t0 LEFT JOIN u t1 ON 1=1");
    // A real condition is kept, and 1=1 is used just where there is none.
    EXPECT_EQ(print(SQLRSNatJoinedTable(kNatInnerJoin, t, u, on)), "t t0 INNER JOIN u t1 ON t0.k=t1.k");
}

TEST_F(NativePrint, ABaseTableJoinsItsTextTableForEachLanguageItReads) {
    auto source = std::make_shared<Source>();
    // The element count 3 of the multi-language column yields the starting mask 0b111, one bit for
    // each loaded language.
    source->descriptors = {ColumnDescriptor("k", QUARL_INTEGER, 1), ColumnDescriptor("v", QUARL_ML_STRING, 2, 3)};
    const SQLNatTextTable text{"ttxt", "k", "l"};
    SQLRSNatTableName table;
    table.SetName("ttab");
    table.SetSchema(source);
    EXPECT_EQ(table.GetLanguageMask(), 0b111u);
    EXPECT_EQ(print(table), "ttab t0");
    // Without a text table nothing is narrowed: every language stays read from the table's own columns.
    table.SimplifyTree({0b001, 0b001});
    EXPECT_EQ(table.GetLanguageMask(), 0b111u);
    table.SetTextTable(&text);
    // Bits 1 and 2 give one join each for de and fr. The text table is joined again for each
    // language under an alias of its own, and the language test stands in the ON clause.
    table.SetLanguageMask(0b110);
    EXPECT_EQ(print(table),
              "ttab t0 INNER JOIN ttxt s_de_t0 ON s_de_t0.k = t0.k AND s_de_t0.l = 'de'"
              " INNER JOIN ttxt s_fr_t0 ON s_fr_t0.k = t0.k AND s_fr_t0.l = 'fr'");
    // The list has one mask for each column, and the one for v replaces the table's mask: the
    // result is 0b101, not the 0b100 that combining it with 0b110 would give. The 0b111 of the
    // integer column has no influence. Bit 0 adds no join, so fr is the one language left to join.
    table.SimplifyTree({0b111, 0b101});
    EXPECT_EQ(table.GetLanguageMask(), 0b101u);
    EXPECT_EQ(print(table), "ttab t0 INNER JOIN ttxt s_fr_t0 ON s_fr_t0.k = t0.k AND s_fr_t0.l = 'fr'");
    // With an empty list no column asks for a language, so the joins disappear altogether.
    table.SimplifyTree({});
    EXPECT_EQ(print(table), "ttab t0");
}

TEST_F(NativePrint, QuerySpecificationsPrintTheirClausesAndTakeConditions) {
    auto query = select("tab", {"a", "b"});
    EXPECT_EQ(print(*query), "SELECT t0.a,t0.b FROM tab t0");
    // The FROM list holds tables of a general type, and the cast is valid because select() puts a
    // SQLRSNatTableName there. New columns must use this very alias to print as t0.
    const SQLRSNatAlias& alias = static_cast<SQLRSNatTableName&>(*query->GetFromList()[0]).GetAlias();
    const Expr one = std::make_shared<SQLRSNatIntConst>(1);
    // Conditions added before grouping go to WHERE and are joined with AND. The second one brings
    // its parentheses along, since a less-than comparison encloses itself.
    query->AddSearchCond(compare(kNatEqual, column(alias, "a"), one));
    query->AddSearchCond(compare(kNatLess, column(alias, "b"), one));
    EXPECT_EQ(print(*query), "SELECT t0.a,t0.b FROM tab t0 WHERE t0.a=1 AND (t0.b<1)");
    EXPECT_FALSE(query->HasGroupBy());
    auto grouped = std::make_shared<SQLRSNatSelectList>(
        SQLRSNatSelectList{item(column(alias, "a")), item(std::make_shared<SQLRSNatSFCCountStar>(), "c002")});
    EXPECT_TRUE(query->SetGroupBy({column(alias, "a")}, grouped));
    // After SetGroupBy the same call fills HAVING instead, so the order of the calls decides where
    // a condition ends up. An aggregate such as COUNT(*) may stand only there, never in WHERE.
    query->AddSearchCond(compare(kNatGreater, std::make_shared<SQLRSNatSFCCountStar>(), one));
    query->SetDistinct(true);
    EXPECT_EQ(print(*query),
              "SELECT DISTINCT t0.a,COUNT(*) AS c002 FROM tab t0 WHERE t0.a=1 AND (t0.b<1) GROUP BY t0.a "
              "HAVING (COUNT(*)>1)");
    EXPECT_TRUE(query->HasGroupBy());
    EXPECT_FALSE(query->HasEmptyGroupBy());

    auto whole = select("tab", {});
    whole->SetSelectList(
        std::make_shared<SQLRSNatSelectList>(SQLRSNatSelectList{item(std::make_shared<SQLRSNatSFCCountStar>())}));
    // Grouping by nothing is remembered as such but prints no clause, because an aggregate without
    // GROUP BY already yields a single row.
    whole->SetGroupBy({}, whole->GetSelectList());
    EXPECT_TRUE(whole->HasEmptyGroupBy());
    EXPECT_EQ(print(*whole), "SELECT COUNT(*) FROM tab t0");
}

TEST_F(NativePrint, SelectListsAreNarrowedRenamedAndAsked) {
    auto query = select("tab", {"a", "b", "c"});
    // One flag for each column, where a nonzero value keeps it: a and c stay and b goes. The new
    // names then apply to the columns that are left, in order.
    query->RemoveColumns({1, 0, 1});
    query->SetColumnAliases({sql_nat_name("c001"), sql_nat_name("c002")});
    EXPECT_EQ(print(*query), "SELECT t0.a AS c001,t0.c AS c002 FROM tab t0");
    EXPECT_TRUE(query->SelectsLocalColumnRefs({0, 1}));
    // An empty list of positions asks about nothing, so nothing speaks against it.
    EXPECT_TRUE(query->SelectsLocalColumnRefs({}));
    const SQLRSNatAlias& alias = static_cast<SQLRSNatTableName&>(*query->GetFromList()[0]).GetAlias();
    auto outer = std::make_shared<SQLRSNatColRef>(&alias, "z", ColumnDescriptor("z", QUARL_INTEGER, 2));
    // The column sits on the alias of this query's own table, and the mark alone makes it count as
    // an outer reference.
    outer->SetOuterColumnRef();
    query->GetSelectList()->push_back(item(outer));
    query->GetSelectList()->push_back(item(std::make_shared<SQLRSNatIntConst>(3)));
    // Positions now are a, c, the outer z and the constant 3, counted from 0. One position that is
    // no local column is enough to make the answer false, as in the pair of a and the constant.
    EXPECT_FALSE(query->SelectsLocalColumnRefs({2}));
    EXPECT_FALSE(query->SelectsLocalColumnRefs({0, 3}));
    EXPECT_TRUE(query->SelectsLocalColumnRefs({1}));
    // A union answers false even though both branches select a plain column.
    EXPECT_FALSE(SQLRSNatQueryExpr(kNatUnion, select("u", {"x"}), select("v", {"y"})).SelectsLocalColumnRefs({0}));
}

TEST_F(NativePrint, SplitItemsPrintEachOfTheirColumns) {
    SQLRSNatDerivedTableAlias derived;
    SQLRSNatTableNameAlias own;
    auto query = select("tab", {});
    // The array item takes numbered names from its alias c003, but the split item keeps the DBMS
    // names and its alias c004 does not appear. The select list prints before FROM, so derived
    // becomes d0, own becomes t1 and the table of the query itself becomes t2.
    const SQLNatDBSColumn parts[] = {{"s", "s_1", kNatColSplit | kNatColContinued}, {"s", "s_2", kNatColSplit}};
    auto list = std::make_shared<SQLRSNatSelectList>(SQLRSNatSelectList{
        item(std::make_shared<SQLRSNatArrayColRef>(&derived, sql_nat_name("x"),
                                                   ColumnDescriptor("x", QUARL_INTEGER, 2, 3)),
             "c003"),
        item(std::make_shared<SQLRSNatSplitOrCompressedColRef>(&own, parts, ColumnDescriptor("s", QUARL_STRING, 2)),
             "c004")});
    query->SetSelectList(list);
    EXPECT_EQ(print(*query), "SELECT d0.x_1 AS c003_1,d0.x_2 AS c003_2,d0.x_3 AS c003_3,t1.s_1,t1.s_2 FROM tab t2");
    // A multi-language item names each language's indicator and value after its own alias.
    const SQLNatDBSColumn trin{"v", "vt", 0};
    const SQLNatDBSColumn value{"v", "v", kNatColMlf, 0, 0, &trin};
    // With no bit set all three languages are read from the own alias, and no text table alias
    // appears.
    const uint64_t mask = 0;
    query->SetSelectList(std::make_shared<SQLRSNatSelectList>(SQLRSNatSelectList{
        item(std::make_shared<SQLRSNatMLFColRef>(&own, &mask, &value, ColumnDescriptor("v", QUARL_ML_STRING, 2, 3)),
             "c005")}));
    EXPECT_EQ(print(*query),
              "SELECT t0.vt AS c005_trin_en_US,t0.v AS c005_en_US,t0.vt AS c005_trin_de,t0.v AS c005_de,"
              "t0.vt AS c005_trin_fr,t0.v AS c005_fr FROM tab t1");
}

TEST_F(NativePrint, UnionsKeepTheGroupingOfTheirTree) {
    // Set operators of equal rank are worked off from left to right, so a union on the left prints
    // flat and keeps its meaning.
    const auto flat = std::make_shared<SQLRSNatQueryExpr>(kNatUnion, select("a", {"x"}), select("b", {"x"}));
    const SQLRSNatQueryExpr three(kNatUnionAll, flat, select("c", {"x"}));
    EXPECT_EQ(print(three), "SELECT t0.x FROM a t0 UNION SELECT t1.x FROM b t1 UNION ALL SELECT t2.x FROM c t2");
    // A union on the right would be regrouped if it were printed flat: UNION ALL would be done
    // first and UNION would then remove duplicates from a as well. It is therefore wrapped as a
    // derived table. Its alias prints after its content, so it takes number 3 after t0, t1 and t2.
    const auto right = std::make_shared<SQLRSNatQueryExpr>(kNatUnion, select("b", {"x"}), select("c", {"x"}));
    const SQLRSNatQueryExpr nested(kNatUnionAll, select("a", {"x"}), right);
    EXPECT_EQ(print(nested),
              "SELECT t0.x FROM a t0 UNION ALL SELECT * FROM (SELECT t1.x FROM b t1 UNION SELECT t2.x FROM c t2) d3");
    // A UNION deeper in the right branch does not make the outer UNION ALL distinct, whereas a
    // direct branch marked with SetDistinct does, as the end of the test shows.
    EXPECT_FALSE(nested.IsDistinct());
    // Named for a derived table, every query of the union takes the names.
    const auto named = std::make_shared<SQLRSNatQueryExpr>(kNatUnion, select("a", {"x"}), select("b", {"x"}));
    named->SetColumnAliases({sql_nat_name("c000")});
    EXPECT_EQ(print(*named), "SELECT t0.x AS c000 FROM a t0 UNION SELECT t1.x AS c000 FROM b t1");
    auto distinct = select("d", {"x"});
    distinct->SetDistinct(true);
    EXPECT_TRUE(SQLRSNatQueryExpr(kNatUnionAll, select("a", {"x"}), distinct).IsDistinct());
}

TEST_F(NativePrint, ASubqueryForATableSelectsEachColumnAsItsDictionaryStoresIt) {
    auto source = std::make_shared<Source>();
    // The entries cover the different ways of storing a column. The strings c1 to c3 are joined
    // into one value with ||, from left to right. The raw parts r1 and r2 stay separate columns,
    // as do the elements of arr, and the compressed z is selected as it is.
    const SQLNatDBSColumn entries[] = {
        {"a", "a", 0},
        {"c", "c1", kNatColSplit | kNatColContinued, kNatEntryFixedChar, 30},
        {"c", "c2", kNatColSplit | kNatColContinued, kNatEntryFixedChar, 30},
        {"c", "c3", kNatColSplit, kNatEntryFixedChar, 20},
        {"r", "r1", kNatColSplit | kNatColContinued, 9, 10},
        {"r", "r2", kNatColSplit, 9, 10},
        {"z", "z", kNatColCompressed},
        {"arr", "arr_1", kNatColContinued},
        {"arr", "arr_2", 0},
        {"rcd_utc", "rcd_utc", 0},
    };
    source->descriptors = {
        ColumnDescriptor("a", QUARL_INTEGER, 1),      ColumnDescriptor("c", QUARL_STRING, 1),
        ColumnDescriptor("r", QUARL_RAW, 1),          ColumnDescriptor("z", QUARL_STRING, 1),
        ColumnDescriptor("arr", QUARL_INTEGER, 1, 2), ColumnDescriptor("rcd_utc", QUARL_TIMESTAMP, 1)};
    // Points at the first entry of each of the six columns: c starts at 1, r at 4, z at 6, arr at
    // 7 and rcd_utc at 9. A change in the entries must be followed here.
    source->first = {&entries[0], &entries[1], &entries[4], &entries[6], &entries[7], &entries[9]};
    const std::string columns = "t0.a,((t0.c1||t0.c2)||t0.c3),t0.r1,t0.r2,t0.z,t0.arr_1,t0.arr_2,";
    EXPECT_EQ(SQLRSNatSubquery("ttab", source).ToString(*std::make_unique<SQLRSNatPrintContext>()),
              "SELECT " + columns + "t0.rcd_utc FROM ttab t0");
    // The table now counts as having no timestamp of its own, so the last item becomes the
    // source's constant 0 instead of t0.rcd_utc.
    source->ownTimeStamp = false;
    // Each part is cast with the length of its own entry, hence 30, 30 and 20, and casts appear
    // just on the parts marked as fixed characters.
    source->cast = true;
    SQLRSNatSubquery cast("ttab", source);
    // The first number is the position in the select list and the last one asks for descending
    // order, which gives 1 DESC and a plain 2.
    cast.SetOrderByPositions(SQLSortSpecList{{1, -1, 1}, {2, -1, 0}});
    SQLRSNatPrintContext context;
    EXPECT_EQ(cast.ToString(context),
              "SELECT t0.a,((CAST(t0.c1 AS CHAR(30))||CAST(t0.c2 AS CHAR(30)))||CAST(t0.c3 AS CHAR(20))),t0.r1,t0.r2,"
              "t0.z,t0.arr_1,t0.arr_2,0 FROM ttab t0 ORDER BY 1 DESC,2");
    for (const ColumnDescriptor& descriptor : cast.GetColumnDescriptors()) EXPECT_EQ(descriptor.nullable, 1);
    // A copy does not take the ordering over, but it shares the table object in the FROM list with
    // the original.
    const SQLRSNatSubquery copy(cast);
    SQLRSNatPrintContext again;
    EXPECT_EQ(copy.ToString(again).find("ORDER BY"), std::string::npos);
    EXPECT_EQ(copy.GetFromList()[0], cast.GetFromList()[0]);
    // With mode 2 the cast names NCHAR instead of CHAR. The source is shared and changed in place,
    // so a new subquery is built to pick the change up.
    source->mode = 2;
    SQLRSNatPrintContext national;
    EXPECT_NE(SQLRSNatSubquery("ttab", source).ToString(national).find("CAST(t0.c1 AS NCHAR(30))"), std::string::npos);
}

TEST_F(NativePrint, JoinedAndDerivedTablesAreNeverSimplified) {
    auto t = std::make_shared<SQLRSNatTableName>();
    SQLRSNatJoinedTable join(kNatInnerJoin, t, t, nullptr);
    // EXPECT_DEATH runs the call in a child process and looks for the text in its stderr. The
    // abort therefore ends the child, and the test goes on to the second case.
    EXPECT_DEATH(join.SimplifyTree({}), "SQLRSNatJoinedTable::SimplifyTree called");
    SQLRSNatDerivedTable derived(select("u", {"x"}));
    EXPECT_DEATH(derived.SimplifyTree({}), "SQLRSNatDerivedTable::SimplifyTree called");
}

/// Each text is taken by the database as a statement to prepare.
TEST_F(NativePrint, PostgresPreparesEveryPrintedText) {
    test::Environment environment;
    test::DirectConnection postgres;
    // SetUp ran before this Environment existed, so the languages are loaded again. The last query
    // below relies on fr being among them.
    al_read_data_langs("en_US:b\nde:a\nfr:a\n");
    // Temporary tables vanish with the connection, so nothing has to be dropped. PREPARE parses
    // and checks a statement without running it, which is why they can stay empty.
    postgres.execute("CREATE TEMP TABLE a (x integer, k integer)");
    postgres.execute("CREATE TEMP TABLE b (x integer, k integer)");
    postgres.execute("CREATE TEMP TABLE c (x integer, k integer)");
    postgres.execute("CREATE TEMP TABLE ttxt (k integer, l char(5), v varchar(10), vt char(1))");

    std::vector<std::shared_ptr<SQLRSNatQuery>> queries;
    // Both groupings of three queries are covered: this one has the union on the right and needs
    // the derived table, the next has it on the left and prints flat.
    const auto right = std::make_shared<SQLRSNatQueryExpr>(kNatUnion, select("b", {"x"}), select("c", {"x"}));
    queries.push_back(std::make_shared<SQLRSNatQueryExpr>(kNatUnionAll, select("a", {"x"}), right));
    queries.push_back(std::make_shared<SQLRSNatQueryExpr>(
        kNatUnionAll, std::make_shared<SQLRSNatQueryExpr>(kNatUnion, select("a", {"x"}), select("b", {"x"})),
        select("c", {"x"})));

    auto a = std::make_shared<SQLRSNatTableName>();
    a->SetName("a");
    auto b = std::make_shared<SQLRSNatTableName>();
    b->SetName("b");
    auto joined = std::make_shared<SQLRSNatQuerySpec>();
    const Expr ax = column(a->GetAlias(), "x"), bx = column(b->GetAlias(), "x");
    joined->GetFromList().push_back(std::make_shared<SQLRSNatJoinedTable>(
        kNatLeftJoin, a, b, compare(kNatEqual, column(a->GetAlias(), "k"), column(b->GetAlias(), "k"))));
    joined->SetSelectList(std::make_shared<SQLRSNatSelectList>(
        SQLRSNatSelectList{item(ax, "c001"), item(std::make_shared<SQLRSNatSFCCountStar>(), "c002"),
                           item(std::make_shared<SQLRSNatPTFunc>("MAX", SQLRSNatValueExprList{bx}), "c003")}));
    // Added before SetGroupBy, so it goes to WHERE and can use the plain column bx. Its row form
    // expands to a comparison of ax with -5 and, where they are equal, of bx with 2.5.
    joined->AddSearchCond(std::make_shared<SQLRSNatComparison>(
        kNatLess, SQLRSNatValueExprList{ax, bx},
        SQLRSNatValueExprList{std::make_shared<SQLRSNatIntConst>(-5), std::make_shared<SQLRSNatRealConst>(2.5)}));
    joined->SetGroupBy({ax}, joined->GetSelectList());
    // Added after SetGroupBy and so placed in HAVING. The order matters, as PostgreSQL refuses MAX
    // in WHERE.
    joined->AddSearchCond(std::make_shared<SQLRSNatOr>(SQLRSNatSearchCondList{
        std::make_shared<SQLRSNatIsNull>(std::make_shared<SQLRSNatPTFunc>("MAX", SQLRSNatValueExprList{bx})),
        std::make_shared<SQLRSNatExistsSubquery>(select("c", {"x"}))}));
    queries.push_back(joined);

    auto spec = select("c", {"x"});
    spec->AddSearchCond(compare(kNatEqual,
                                column(static_cast<SQLRSNatTableName&>(*spec->GetFromList()[0]).GetAlias(), "x"),
                                std::make_shared<SQLRSNatScalarSubquery>(select("a", {"k"}))));
    // Puts a derived table and a joined table side by side in FROM. The tables a and b already
    // belong to the grouped query, which does no harm because their numbers come from the context
    // of each print.
    auto from_derived = std::make_shared<SQLRSNatQuerySpec>();
    from_derived->GetFromList().push_back(std::make_shared<SQLRSNatDerivedTable>(spec));
    from_derived->GetFromList().push_back(std::make_shared<SQLRSNatJoinedTable>(kNatFullJoin, b, a, nullptr));
    // Subtracting -1 tests the leading space of negative constants: without it the text would
    // contain --, and the rest of the statement would be lost as a comment.
    from_derived->SetSelectList(std::make_shared<SQLRSNatSelectList>(SQLRSNatSelectList{
        item(std::make_shared<SQLRSNatBinaryExpr>(bx, std::make_shared<SQLRSNatIntConst>(-1), kNatMinus))}));
    // The full join above has no condition, and PostgreSQL requires one, so it needs the ON 1=1
    // that this setting adds. It takes effect when the queries are printed in the loop below, not
    // when they are built.
    questions.noCrossJoin = 1;
    queries.push_back(from_derived);

    int number = 0;
    for (const auto& query : queries) {
        SQLRSNatPrintContext context;
        StringPrinter printer;
        query->Print(printer, context);
        SCOPED_TRACE(printer.GetText());
        // Prepared names must be unique within a connection, so the number goes up with each
        // query. The trace set just before shows the SQL text if the database refuses it.
        EXPECT_NO_THROW(postgres.execute("PREPARE s" + std::to_string(number++) + " AS " + printer.GetText()));
    }

    auto source = std::make_shared<Source>();
    const SQLNatDBSColumn trin{"v", "vt", 0};
    const SQLNatDBSColumn entries[] = {{"k", "k", 0}, {"v", "v", kNatColMlf, 0, 0, &trin}, {"l", "l", 0}};
    source->descriptors = {ColumnDescriptor("k", QUARL_INTEGER, 1), ColumnDescriptor("v", QUARL_ML_STRING, 1, 3),
                           ColumnDescriptor("l", QUARL_STRING, 1)};
    source->first = {&entries[0], &entries[1], &entries[2]};
    // The table serves as its own text table, so one CREATE is enough for both roles. The
    // multi-language column v has three languages, which brings in the join checked below.
    source->text = SQLNatTextTable{"ttxt", "k", "l"};
    SQLRSNatSubquery table("ttxt", source);
    table.SetOrderByPositions(SQLSortSpecList{{1, -1, 1}});
    SQLRSNatPrintContext context;
    const std::string text = table.ToString(context);
    SCOPED_TRACE(text);
    EXPECT_NE(text.find("INNER JOIN ttxt s_fr_t0"), std::string::npos);
    // Prepares the text with its joins and ORDER BY, so the join conditions on k and l are checked
    // against real column types.
    EXPECT_NO_THROW(postgres.execute("PREPARE s_table AS " + text));
}

}  // namespace
}  // namespace tarv
