/*
 * Assembles by hand the byte strings in which a query tree travels and checks what
 * sql_agent_create_tree makes of them. Small helpers encode one tagged item each, and larger ones
 * join items in prefix order, an operator ahead of its operands, so a test's concatenation reads
 * like the tree itself. The TreeBuilder tests build against a table made in SetUp, then run the
 * tree through rows(), inspect its parts or compare the text from failure_of(). Where a
 * TreeBuilderTokens test needs a table, it passes a leaf maker that supplies one from memory, so
 * no database is involved.
 */
#include "driver/agent/tree_builder.h"

#include <optional>

#include "driver/agent/schema.h"
#include "driver/db2/db2_test.h"
#include "sql/base/exceptions.h"
#include "sql/exec/hints.h"
#include "sql/exec/prepare_info.h"
#include "sql/support/rows.h"

namespace tarv::driver::test {
namespace {

// The items of a token string.
std::string token(int16_t code) {
    // Tag 7, then the code in two bytes, low byte first: token(299) gives 7, 0x2b, 0x01.
    return std::string{7, static_cast<char>(code & 0xff), static_cast<char>((code >> 8) & 0xff)};
}
std::string bs1(int8_t value) {
    // The braces select the character-list constructor, giving tag 1 followed by the value. With
    // parentheses the same arguments would mean one repetition of the value, and the tag would be
    // lost.
    return std::string{1, static_cast<char>(value)};
}
std::string bs2(int16_t value) {
    // Negative values go out in two's complement, so bs2(-1) is 2, 0xff, 0xff.
    return std::string{2, static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff)};
}
std::string bs4(int32_t value) {
    // Starts as the single tag byte 3, to which the loop appends the lowest byte first: bs4(65536)
    // becomes 3, 0, 0, 1, 0.
    std::string item{3};
    for (int n = 0; n < 4; ++n) item += static_cast<char>((value >> (8 * n)) & 0xff);
    return item;
}
std::string memory(std::string_view bytes) {
    // The length takes two bytes, low byte first, and counts the content, which may therefore hold
    // zero bytes. Content above 65535 bytes would get a length that no longer matches it.
    return std::string{6, static_cast<char>(bytes.size() & 0xff), static_cast<char>(bytes.size() >> 8)}.append(bytes);
}
std::string colref(int16_t level, int16_t column) {
    // Level 0 is the row source the expression works on and level -1 that of the enclosing query,
    // as the EXISTS query below uses them. Columns count from 0.
    return token(SQLNWTVEColRef) + bs2(level) + bs2(column);
}
std::string integer(int32_t value) {
    return token(SQLNWTVEIntegerConst) + bs4(value);
}
std::string table(std::string_view name = "tcbld001") {
    // A leaf of the tree: the name, company 100 and the token for no index hints, after which
    // nothing more belongs to the table.
    return token(SQLNWTRSTable) + memory(name) + bs2(100) + token(SQLNWTNoIndexHints);
}
std::string compare(int16_t oper, const std::string& left, const std::string& right) {
    // Nothing separates the operands, so each must be a complete expression; a reader finds the
    // end of the left one only by parsing it.
    return token(oper) + bs2(1) + left + right;
}

SQLAgentTree build(const std::string& bytes, SQLAgentParameterTable& parameters) {
    // The length is passed explicitly because the items contain zero bytes. The caller owns the
    // parameter table, which lets a test set a parameter between building a tree and running it.
    SQLTokenString tokens(bytes.data(), static_cast<int32_t>(bytes.size()));
    return sql_agent_create_tree(tokens, 0, parameters);
}

/// The SQLSTATE and message of the build's failure, or "built".
std::string failure_of(const std::string& bytes) {
    SQLAgentParameterTable parameters;
    try {
        // The tree is dropped at once, since only the outcome of the build counts. Exceptions
        // other than SQLException pass through and fail the test.
        build(bytes, parameters);
        return "built";
    } catch (const SQLException& failure) {
        // With the SQLSTATE in front, a case can expect the state alone, such as "QP511", or the
        // state and the start of the message in one piece.
        return std::string(failure.GetSQLState()) + " " + failure.what();
    }
}

/// A table tcbld001 (key, qty) of company 100 with the rows (1, 10), (2, 20), (3, 30).
class TreeBuilder : public Db2Test {
protected:
    void SetUp() override {
        connect();
        dbs_table& created = create(describe("tcbld001", {kKey, {"qty", QDM_LONG}}));
        // A failed assertion here is fatal, so the test body does not run on a half-filled table.
        // The tests' expected rows rest on qty being ten times key.
        for (int32_t key = 1; key <= 3; ++key) ASSERT_EQ(insert(created, row_of(created.dd, {key, key * 10})), 0);
        ASSERT_EQ(end(D_COMMIT), 0) << environment.logs();
    }
    void TearDown() override { sql_schema_cache_clear(); }

    /// The first column of every row of the tree.
    std::vector<int32_t> rows(SQLRowSource& tree) {
        // The calls go in this order: prepare, attach to the session, execute, then fetch until 0
        // and close. The first column has to be an integer, and a NULL is reported as -1, which no
        // key in the table equals.
        SQLPrepareContext context(0, 1);
        tree.Prepare(context);
        tree.Attach(s_id);
        tree.Exec();
        std::vector<int32_t> values;
        while (tree.Fetch() != 0) {
            const SQLValueStore& value = *tree.GetValueStoreAddr(0);
            values.push_back(value.IsNullValue() ? -1 : value.GetInteger());
        }
        tree.Close();
        return values;
    }
};

TEST_F(TreeBuilder, RebuildsQueriesThatGiveTheirRows) {
    SQLAgentParameterTable parameters;
    // SELECT qty + key FROM t WHERE key > 1 ORDER BY 1 DESC.
    SQLAgentTree tree =
        build(token(SQLNWTRSSort) + bs2(1) + bs2(0) + bs2(-1) + token(SQLNWTDescending) + token(SQLNWTRSProject) +
                  token(SQLNWTAll) + bs2(1) + token(SQLNWTVEAdd) + colref(0, 1) + colref(0, 0) + token(SQLNWTRSFilter) +
                  compare(SQLNWTSCGreaterThan, colref(0, 0), integer(1)) + table(),
              parameters);
    // The filter leaves keys 2 and 3, the projection adds their qty to give 22 and 33, and the
    // descending sort turns them round.
    ASSERT_EQ(tree.kind, SQLAgentTree::kQuery);
    EXPECT_EQ(rows(*tree.query), (std::vector<int32_t>{33, 22}));
    // Any direction but descending sorts ascending.
    tree = build(token(SQLNWTRSSort) + bs2(1) + bs2(0) + bs2(-1) + token(SQLNWTNull) + table(), parameters);
    EXPECT_EQ(rows(*tree.query), (std::vector<int32_t>{1, 2, 3}));
    // A projection removes duplicates only for SQLNWTDistinct.
    for (const auto& [all, expected] :
         {std::pair{SQLNWTDistinct, std::vector<int32_t>{1}}, std::pair{SQLNWTAll, std::vector<int32_t>{1, 1, 1}},
          std::pair{SQLNWTNull, std::vector<int32_t>{1, 1, 1}}}) {
        // The projected constant is 1 for each of the three rows, so duplicates are certain:
        // distinct leaves one row, and the other two tokens leave three.
        tree = build(token(SQLNWTRSProject) + token(all) + bs2(1) + integer(1) + table(), parameters);
        EXPECT_EQ(rows(*tree.query), expected) << all;
    }

    // SELECT key FROM t WHERE EXISTS (SELECT * FROM t i WHERE i.qty = t.key * 10 AND i.key <> ?7) AND key <= ?7.
    std::string parameter = token(SQLNWTVEParameterRef) + bs4(7) + token(SQLNWTTypeInteger) + bs4(0) + bs4(1);
    // The same id 7 as above but declared as a string. Reusing the id must lead back to the first
    // parameter instead of adding a second one or changing its type.
    std::string other = token(SQLNWTVEParameterRef) + bs4(7) + token(SQLNWTTypeString) + bs4(9) + bs4(1);
    // Inside the subquery, column 0 at level -1 is the key of the outer row. Its product with 10
    // matches just the inner row with the same key, so the subquery holds unless that key equals
    // the parameter.
    std::string inner = token(SQLNWTRSFilter) + token(SQLNWTSCAnd) + bs2(2) +
                        compare(SQLNWTSCEquals, colref(0, 1), token(SQLNWTVEMultiply) + colref(-1, 0) + integer(10)) +
                        compare(SQLNWTSCNotEquals, colref(0, 0), parameter) + table();
    // EXISTS stands first in the AND, so the integer reference inside it is read before the string
    // reference outside, which is why the integer type wins.
    tree = build(token(SQLNWTRSProject) + token(SQLNWTAll) + bs2(1) + colref(0, 0) + token(SQLNWTRSFilter) +
                     token(SQLNWTSCAnd) + bs2(2) + token(SQLNWTSCExists) + inner +
                     compare(SQLNWTSCLessThanOrEquals, colref(0, 0), other) + table(),
                 parameters);
    ASSERT_EQ(parameters.Size(), 1) << "one parameter for one id";
    SQLParameter& shared = *parameters.Find(7);
    EXPECT_EQ(shared.GetType(), QUARL_INTEGER) << "the first reference's type";
    SQLParameter::AssignChecked(shared, 2);
    // With the parameter at 2, key 2 fails the inner <> and key 3 fails the outer <=, leaving 1.
    // Both conditions have to see the one assigned value for this result.
    EXPECT_EQ(rows(*tree.query), (std::vector<int32_t>{1})) << "2 is excluded inside and 3 outside";
}

TEST_F(TreeBuilder, RebuildsGroupingsUnionsJoinsAndHints) {
    SQLAgentParameterTable parameters;
    // SELECT COUNT(*), SUM(qty) ... UNION ALL the left join of t with t on key = qty: keys only.
    std::string group =
        token(SQLNWTRSGroup) + bs2(0) + bs2(2) + token(SQLNWTCountStar) + token(SQLNWTSum) + colref(0, 1) + table();
    // Projects two columns to match the two results of the grouping, as the inputs of a union must
    // have the same number of columns.
    std::string join = token(SQLNWTRSProject) + token(SQLNWTAll) + bs2(2) + colref(0, 0) + colref(0, 4) +
                       token(SQLNWTRSJoin) + token(SQLNWTJoinTypeLeft) +
                       compare(SQLNWTSCEquals, colref(0, 0), colref(0, 3)) + table() + table();
    // Hints stand before the tree they apply to and run until the terminator token. The string
    // hint contains a zero byte, so it is built with an explicit length.
    std::string hints = token(SQLNWTRSHints) + token(SQLNWTHintsArrayFetchingSize) + bs4(5) +
                        token(SQLNWTHintsStringHint) + memory(std::string("x\0", 2)) + token(SQLNWTTerminator);
    SQLAgentTree tree = build(hints + token(SQLNWTRSUnion) + bs2(5) + group + join, parameters);
    // The first 3 is COUNT(*) over the whole table; 1, 2, 3 are the left keys, which a left join
    // keeps whether or not the right side matches.
    EXPECT_EQ(rows(*tree.query), (std::vector<int32_t>{3, 1, 2, 3}));

    // The constant left outer join gives the matching rows, or one row of NULLs.
    for (const auto& [key, expected] :
         {std::pair{2, std::vector<int32_t>{2}}, std::pair{9, std::vector<int32_t>{-1}}}) {
        tree =
            build(token(SQLNWTRSProject) + token(SQLNWTAll) + bs2(1) + colref(0, 0) +
                      token(SQLNWTRSConstLeftOuterJoin) + compare(SQLNWTSCEquals, colref(0, 0), integer(key)) + table(),
                  parameters);
        // Key 2 matches one row. Key 9 matches none, so the join supplies a single row of NULLs,
        // which rows() shows as -1.
        EXPECT_EQ(rows(*tree.query), expected) << key;
    }
}

TEST_F(TreeBuilder, SetDeletesAndUpdatesComeApartWithTheirConditionResolved) {
    SQLAgentParameterTable parameters;
    // After the name and company come the number of columns, their indexes, one value for each,
    // and the condition. This one sets qty to qty + 1 where key is 2. The tree is only taken apart
    // here, never executed.
    SQLAgentTree tree =
        build(token(SQLNWTETUpdate) + memory("tcbld001") + bs2(100) + bs2(1) + bs4(1) + token(SQLNWTVEAdd) +
                  colref(0, 1) + integer(1) + compare(SQLNWTSCEquals, colref(0, 0), integer(2)),
              parameters);
    EXPECT_EQ(tree.kind, SQLAgentTree::kUpdate);
    EXPECT_EQ(tree.table, "tcbld001");
    EXPECT_EQ(tree.compnr, 100);
    EXPECT_EQ(tree.columns, std::vector<int32_t>{1});
    ASSERT_EQ(tree.values.size(), 1U);
    ASSERT_NE(tree.condition, nullptr);
    // A null token in the place of the condition means there is none, and the builder leaves the
    // pointer null.
    tree = build(token(SQLNWTETDelete) + memory("tcbld001") + bs2(100) + token(SQLNWTNull), parameters);
    EXPECT_EQ(tree.kind, SQLAgentTree::kDelete);
    EXPECT_EQ(tree.condition, nullptr);
    // An update of no columns is accepted: it keeps its kind, and both lists stay empty.
    tree = build(token(SQLNWTETUpdate) + memory("tcbld001") + bs2(100) + bs2(0) + token(SQLNWTNull), parameters);
    EXPECT_EQ(tree.kind, SQLAgentTree::kUpdate);
    EXPECT_TRUE(tree.columns.empty());
    EXPECT_TRUE(tree.values.empty());

    // The condition is resolved against the table's columns during the build, so a bad index fails
    // here and not at execution.
    EXPECT_THAT(failure_of(token(SQLNWTETDelete) + memory("tcbld001") + bs2(100) +
                           compare(SQLNWTSCEquals, colref(0, 9), integer(2))),
                HasSubstr("QP511"))
        << "a column the table does not have";
    // Set deletes are recognised only at the top of the byte string. Where a row source is
    // expected, the same token counts as unknown.
    EXPECT_THAT(failure_of(token(SQLNWTRSFilter) + token(SQLNWTSCExists) + token(SQLNWTETDelete) + memory("tcbld001") +
                           bs2(100) + token(SQLNWTNull) + table()),
                HasSubstr("unknown network token 330"))
        << "a delete inside a tree";
}

TEST_F(TreeBuilder, RefusesReferencesOutsideTheirRowSources) {
    std::string project = token(SQLNWTRSProject) + token(SQLNWTAll) + bs2(1);
    // Three ways to miss: a column past the table's last, a level above the outermost query, and a
    // positive level, which names no row source at all.
    EXPECT_THAT(failure_of(project + colref(0, 5) + table()), HasSubstr("QP511"));
    EXPECT_THAT(failure_of(project + colref(-1, 0) + table()), HasSubstr("QP511"));
    EXPECT_THAT(failure_of(project + colref(1, 0) + table()), HasSubstr("QP511"));
    // Token 50 is not the cause of the refusal, since any direction other than descending sorts
    // ascending; the sort column 5 is.
    EXPECT_THAT(failure_of(token(SQLNWTRSSort) + bs2(1) + bs2(5) + bs2(-1) + token(50) + table()), HasSubstr("QP511"));
    // Column 0 is the only grouped column, while the result asks for column 1.
    EXPECT_THAT(failure_of(token(SQLNWTRSGroup) + bs2(1) + bs2(0) + bs2(-1) + bs2(1) + token(SQLNWTColumnId) + bs2(1) +
                           bs2(-1) + table()),
                HasSubstr("QP511"))
        << "a grouping result of a column that is not grouped";
    // The table alone yields more than one column and the projection exactly one, so their rows
    // cannot be united.
    EXPECT_THAT(failure_of(token(SQLNWTRSUnion) + bs2(0) + table() + project + colref(0, 0) + table()),
                HasSubstr("QP511"));
    // The same prefix with an existing column builds, which shows that the refusals above come
    // from the references and not from the projection.
    EXPECT_EQ(failure_of(project + colref(0, 1) + table()), "built");
}

TEST_F(TreeBuilder, RefusesOperandTypesThatNoPlanBuilds) {
    std::string project = token(SQLNWTRSProject) + token(SQLNWTAll) + bs2(1);
    std::string text = token(SQLNWTVEStringConst) + memory("ab");
    // The numbers in the expected texts are type codes: by the operands used here, 1 is integer, 2
    // string, 4 real, 8 date and, further down, 16 a timestamp. Each case pairs an expression with
    // the part of the message that identifies its own check, so a refusal for another reason does
    // not pass.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {token(SQLNWTVEConcatenate) + colref(0, 1) + text, "operands of types 1 || 2"},
        {token(SQLNWTVEAdd) + text + colref(0, 1), "operands of types 2 + 1"},
        {token(SQLNWTVEModulo) + colref(0, 1) + token(SQLNWTVERealConst) + std::string("\x05", 1) +
             std::string(8, '\0'),
         "MOD"},
        {token(SQLNWTVEExtract) + token(SQLNWTDateTimeYear) + bs2(1) + colref(0, 0), "EXTRACT from type 1"},
        {token(SQLNWTVEExtract) + token(SQLNWTDateTimeYear) + bs2(0), "EXTRACT of 0 arguments"},
        {token(SQLNWTVEReinterpretCast) + token(SQLNWTTypeString) + colref(0, 0), "reinterpretation as type 2"},
        {token(SQLNWTVEUpper) + bs2(1) + colref(0, 0), "UPPER or LOWER of type 1"},
        {token(SQLNWTVEMLOneLang) + bs4(0) + bs2(1) + colref(0, 0), "MLOneLang of type 1"},
        {token(SQLNWTVEConvertTZ) + bs2(1) + colref(0, 2), "CONVERT_TZ of 1 arguments"},
        {token(SQLNWTVESubstr) + colref(0, 0) + integer(1) + token(SQLNWTNull), "SUBSTRING of type 1"},
        {token(SQLNWTVECast) + token(SQLNWTTypeReal) + bs4(0) + bs1(0) + bs2(1) + text,
         "operands of types 2 cast as 4"},
        {token(SQLNWTVECast) + token(SQLNWTTypeDate) + bs4(0) + bs1(0) + bs2(1) + colref(0, 0),
         "operands of types 1 cast as 8"},
    };
    for (const auto& [expression, expected] : cases) {
        // Each expression becomes the sole column of a projection over the table, so column
        // references take their types from the table's real columns.
        EXPECT_THAT(failure_of(project + expression + table()), HasSubstr(expected)) << expected;
    }
    EXPECT_THAT(failure_of(token(SQLNWTRSGroup) + bs2(0) + bs2(1) + token(SQLNWTSum) + text + table()),
                HasSubstr("SUM or AVG of type 2"));
    // The bytes give the upper projection's reference before the projection it refers to, so its
    // type can only be settled after the lower one has been read. The message must name the faulty
    // sum below.
    EXPECT_THAT(failure_of(project + colref(0, 0) + project + token(SQLNWTVEAdd) + colref(0, 1) +
                           token(SQLNWTVEDateConst) + bs4(1) + table()),
                HasSubstr("operands of types 1 + 8"))
        << "an expression below is checked before a reference above asks for its type";
    EXPECT_EQ(failure_of(project + token(SQLNWTVEAdd) + colref(0, 2) + integer(1) + table()), "built")
        << "a timestamp and seconds";
    // A text may be cast to an integer, although the cast to a real is refused above.
    EXPECT_EQ(failure_of(project + token(SQLNWTVECast) + token(SQLNWTTypeInteger) + bs4(0) + bs1(0) + bs2(1) + text +
                         table()),
              "built");

    // Rows of other types united, or a number's text in one language, would stop the driver on the first row.
    const auto united = [&](const std::string& right) {
        // The left side is always the integer key, so the right side alone decides whether the
        // types fit.
        return failure_of(token(SQLNWTRSUnion) + bs2(0) + project + colref(0, 0) + table() + project + right + table());
    };
    EXPECT_THAT(united(text), HasSubstr("operands of types 1 united with 2"));
    EXPECT_THAT(united(colref(0, 2)), HasSubstr("operands of types 1 united with 16"));
    // Integer and real unite, unlike integer with text or timestamp: both are numbers, though the
    // types differ.
    EXPECT_EQ(united(token(SQLNWTVERealConst) + std::string("\x05", 1) + std::string(8, '\0')), "built");
    const auto grouped = [&](int16_t column_language, int16_t result_language) {
        // Groups by column 0 and returns it, with a language given once for the grouping and once
        // for the result. The column is an integer, so only -1, no language, is accepted in either
        // place; 0 already counts as a language.
        return failure_of(token(SQLNWTRSGroup) + bs2(1) + bs2(0) + bs2(column_language) + bs2(1) +
                          token(SQLNWTColumnId) + bs2(0) + bs2(result_language) + table());
    };
    EXPECT_THAT(grouped(0, -1), HasSubstr("language 0 of column 0 of type 1"));
    EXPECT_THAT(grouped(-1, 2), HasSubstr("language 2 of column 0 of type 1"));
    EXPECT_EQ(grouped(-1, -1), "built");
}

TEST(TreeBuilderTokens, RefusesTheOrderOfTextsOfSeveralLanguages) {
    // A table of one multi-language text column; the plan hands MIN and MAX one language of it.
    const SQLAgentLeafMaker leaves = [](std::string_view, int32_t,
                                        const SQLIndexHint*) -> std::unique_ptr<SQLRowSource> {
        // The table has no rows because the trees are built and never run; the type of its column
        // is all the checks need.
        return tarv::test::memory_table({tarv::test::sql_column("m", QUARL_ML_STRING, 10)}, {});
    };
    const auto group = [&](int16_t function, const std::string& argument) {
        // No grouping columns and one result, the function applied to the argument. The text of a
        // failure is formed here as in failure_of(), which cannot take a leaf maker.
        std::string bytes = token(SQLNWTRSGroup) + bs2(0) + bs2(1) + token(function) + argument + table();
        SQLTokenString tokens(bytes.data(), static_cast<int32_t>(bytes.size()));
        SQLAgentParameterTable parameters;
        try {
            sql_agent_create_tree(tokens, 0, parameters, leaves);
            return std::string("built");
        } catch (const SQLException& failure) {
            return std::string(failure.GetSQLState()) + " " + failure.what();
        }
    };
    EXPECT_THAT(group(SQLNWTMin, colref(0, 0)), HasSubstr("QP511"));
    EXPECT_THAT(group(SQLNWTMax, colref(0, 0)), HasSubstr("MIN or MAX of type 512"));
    // Picking one language first turns the column into an ordinary text, which has an order.
    EXPECT_EQ(group(SQLNWTMax, token(SQLNWTVEMLOneLang) + bs4(0) + bs2(1) + colref(0, 0)), "built");
    // COUNT compares nothing, so the column is accepted as it stands.
    EXPECT_EQ(group(SQLNWTCount, colref(0, 0)), "built");
}

TEST(TreeBuilderTokens, IndexHintsOfNoIndexAreHintsAndNoHintsAreNone) {
    std::vector<std::optional<SQLIndexHint>> seen;
    const SQLAgentLeafMaker leaves = [&](std::string_view name, int32_t compnr, const SQLIndexHint* hint) {
        EXPECT_EQ(name, "tcbld001") << "the first 8 bytes of the item";
        EXPECT_EQ(compnr, 100);
        // Copies the hint, because the pointer is only known to be valid during the call and the
        // checks run after the trees are gone. A null pointer is stored as an empty optional,
        // distinct from a hint that lists no index.
        seen.push_back(hint ? std::optional(*hint) : std::nullopt);
        return tarv::test::memory_table({tarv::test::sql_column("k", QUARL_INTEGER)}, {});
    };
    // The name item is 11 bytes long, of which the leaf maker must receive the first 8.
    const std::string leaf = token(SQLNWTRSTable) + memory("tcbld001xyz") + bs2(100);
    // In turn: no hints; a count of 0 without an order; a count of -3, which takes the byte to be
    // read as signed; and two indexes, 4 and 1, ascending.
    for (const std::string& hint : {token(SQLNWTNoIndexHints), token(SQLNWTIndexHints) + bs1(0) + token(SQLNWTNull),
                                    token(SQLNWTIndexHints) + bs1(-3) + token(SQLNWTDescending),
                                    token(SQLNWTIndexHints) + bs1(2) + bs1(4) + bs1(1) + token(SQLNWTAscending)}) {
        std::string bytes = leaf + hint;
        SQLTokenString tokens(bytes.data(), static_cast<int32_t>(bytes.size()));
        SQLAgentParameterTable parameters;
        sql_agent_create_tree(tokens, 0x10, parameters, leaves);
    }
    // Fatal, since the checks below index by position. It also shows that each build asks for its
    // table exactly once.
    ASSERT_EQ(seen.size(), 4U);
    EXPECT_FALSE(seen[0]);
    ASSERT_TRUE(seen[1]);
    EXPECT_EQ(seen[1]->count, 0);
    EXPECT_EQ(seen[1]->order, SQLIndexHint::kNoOrder);
    ASSERT_TRUE(seen[2]) << "a negative count reads no index";
    EXPECT_EQ(seen[2]->count, 0);
    EXPECT_EQ(seen[2]->order, SQLIndexHint::kDescending);
    ASSERT_TRUE(seen[3]);
    EXPECT_EQ(seen[3]->count, 2);
    // The indexes keep the order in which they were sent; they are not sorted.
    EXPECT_EQ(seen[3]->indexes[0], 4);
    EXPECT_EQ(seen[3]->indexes[1], 1);
    EXPECT_EQ(seen[3]->order, SQLIndexHint::kAscending);
}

TEST(TreeBuilderTokens, RefusesWhatNoClientSends) {
    std::string filter = token(SQLNWTRSFilter);
    std::string value = token(SQLNWTRSProject) + token(SQLNWTAll) + bs2(1);
    std::string deep;
    // Each NOT nests the next one, and no operand ever follows. The build must stop on the depth
    // itself, before it reaches the end of the bytes.
    for (int n = 0; n < 300; ++n) deep += token(SQLNWTSCNot);
    // Besides unknown tokens, the cases cover limits and truncation: a cast length of 65536, five
    // indexes where four are allowed, a two-byte item with one byte, a memory item announcing
    // 65535 bytes with none behind it, and an empty string. Names shorter than 8 bytes are
    // refused, whereas longer ones are cut.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {token(299), "(unknown network token 299)"},
        {token(-5), "(unknown network token -5)"},
        {value + token(SQLNWTVETrim) + token(73), "QP511 Unexpected trim specification token 73"},
        {token(SQLNWTRSJoin) + token(124), "QP511"},
        {value + token(SQLNWTVEReinterpretCast) + token(109), "QP511"},
        {value + token(SQLNWTVEExtract) + token(136), "QP511"},
        {value + token(SQLNWTVECast) + token(SQLNWTTypeString) + bs4(-1) + bs1(0), "QP511"},
        {value + token(SQLNWTVECast) + token(SQLNWTTypeString) + bs4(65536) + bs1(1), "CAST target of length 65536"},
        {value + token(SQLNWTVEParameterRef) + bs4(1) + token(SQLNWTTypeString) + bs4(4) + bs4(0), "QP511"},
        {value + token(SQLNWTVETextContent) + integer(1), "QP999 Data dictionary not found"},
        {token(SQLNWTRSTable) + memory("tcb") + bs2(100) + token(SQLNWTNoIndexHints), "table name of 3 bytes"},
        {token(SQLNWTRSTable) + memory("tcbld001") + bs2(100) + token(SQLNWTIndexHints) + bs1(5), "more than 4"},
        {token(SQLNWTRSTable) + memory("tcbld001") + bs2(100) + token(SQLNWTNull), "(unknown network token 40)"},
        {token(SQLNWTRSHints) + token(1019), "(unknown network token 1019)"},
        {filter + token(SQLNWTSCEquals) + bs2(1), "QP511"},
        {filter + token(SQLNWTSCEquals) + std::string("\x02\x01", 2), "QP511"},
        {filter + token(SQLNWTSCIsNull) + token(SQLNWTNull), "missing value expression"},
        {filter + deep, "nested deeper than"},
        {filter + token(SQLNWTSCNot) + std::string("\x06\xff\xff", 3), "QP511"},
        {"", "QP511"},
    };
    // An accepted input yields "built", which contains none of the expected texts, so leniency
    // fails here too.
    for (const auto& [bytes, expected] : cases) EXPECT_THAT(failure_of(bytes), HasSubstr(expected)) << expected;
}

}  // namespace
}  // namespace tarv::driver::test
