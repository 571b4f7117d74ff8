/*
 * Checks the small language in which role files write their row conditions. Each text is parsed
 * for a table by sql_role_cond_parse, and the result is compared through its dump, with blanks
 * removed, or through the state and message of its error. The accepted texts fix precedence,
 * literals and column names; the refused ones fix which token or name is blamed. The last test
 * covers the keeper that holds the parts of an unfinished condition.
 */
#include <string>
#include <vector>

#include "env/texts/data_languages.h"
#include "sql/plan/roles/condition_parse.h"
#include "sql/plan/roles/roles_fixture.h"

namespace tarv::test {
namespace {

using RoleConditionLanguage = RoleTables;

/// The dump of the condition without blanks and new lines.
std::string shape(const SQLVTSCSearchCond& condition) {
    std::string text = dump_text([&] { condition.Dump(); });
    // Blanks inside string literals go too, so the literal 'say "x"' appears in the expected
    // shapes as StringConst(say"x").
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
    return text;
}

// The shape of one comparison: kind = 1 gives "Comparison((ColumnRef(0,1))=(IntegerConst(1)))".
std::string compare(const std::string& left, const std::string& op, const std::string& right) {
    return "Comparison((" + left + ")" + op + "(" + right + "))";
}

// tccom001: cuno 0, kind 1, limit 2, name 3, the company-number column 5.
const std::string kCuno = "ColumnRef(0,0)";
const std::string kKind = "ColumnRef(0,1)";
const std::string kName = "ColumnRef(0,3)";

// A negative value stays inside the constant, as IntegerConst(-5). The parser takes the minus as
// part of the literal and builds no separate node for it.
std::string integer(int32_t value) {
    return "IntegerConst(" + std::to_string(value) + ")";
}

// Each text is compared with the full tree it must build, so a change in precedence or grouping
// shows up even where the condition would give the same result.
TEST_F(RoleConditionLanguage, AcceptedTextsBuildTheirConditions) {
    struct Case {
        std::string text;
        std::string shape;
    };
    const std::vector<Case> cases = {
        {"kind = 1 AND kind = 2 and kind = 3", "And(" + compare(kKind, "=", integer(1)) + "," +
                                                   compare(kKind, "=", integer(2)) + "," +
                                                   compare(kKind, "=", integer(3)) + ")"},
        {"kind = 1 OR kind = 2 AND kind = 3", "Or(" + compare(kKind, "=", integer(1)) + ",And(" +
                                                  compare(kKind, "=", integer(2)) + "," +
                                                  compare(kKind, "=", integer(3)) + "))"},
        {"(kind = 1 Or kind = 2) AND kind = 3", "And(Or(" + compare(kKind, "=", integer(1)) + "," +
                                                    compare(kKind, "=", integer(2)) + ")," +
                                                    compare(kKind, "=", integer(3)) + ")"},
        {"kind - 1 - 2 <> kind * 2 + kind / 3 \\ 4",
         compare("Subtract(Subtract(" + kKind + "," + integer(1) + ")," + integer(2) + ")", "<>",
                 "Add(Multiply(" + kKind + "," + integer(2) + "),Modulo(Divide(" + kKind + "," + integer(3) + ")," +
                     integer(4) + "))")},
        {"name & cuno != 'x'", compare("Concatenate(" + kName + "," + kCuno + ")", "<>", "StringConst(x)")},
        {"(kind + 1) = 2", compare("Add(" + kKind + "," + integer(1) + ")", "=", integer(2))},
        {"((kind)) >= 1", compare(kKind, ">=", integer(1))},
        {"(kind < 1)", compare(kKind, "<", integer(1))},
        {"kind <= -2147483647", compare(kKind, "<=", integer(-2147483647))},
        {"kind > 2147483647", compare(kKind, ">", integer(2147483647))},
        {"kind - -5 = 1", compare("Subtract(" + kKind + "," + integer(-5) + ")", "=", integer(1))},
        {"limit = 1.5", compare("ColumnRef(0,2)", "=", "RealConst(1.500000)")},
        {"limit = .5E+1", compare("ColumnRef(0,2)", "=", "RealConst(5.000000)")},
        {"limit = -2.e-1", compare("ColumnRef(0,2)", "=", "RealConst(-0.200000)")},
        {"name = 'it''s'", compare(kName, "=", "StringConst(it's)")},
        {"name = \"a\"\"b\"", compare(kName, "=", "StringConst(a\"b)")},
        {"name = 'say \"x\"'", compare(kName, "=", "StringConst(say\"x\")")},
        {"_compnr = 100", compare("ColumnRef(0,5)", "=", integer(100))},
        {"kind = 1\n\tAND\nkind = 2",
         "And(" + compare(kKind, "=", integer(1)) + "," + compare(kKind, "=", integer(2)) + ")"},
        {std::string("kind = 1\0kind", 13), compare(kKind, "=", integer(1))},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        SQLVTTable table("tccom001", std::nullopt);
        SQLVTSCSearchCondPtr condition = sql_role_cond_parse(data, test.text, table);
        ASSERT_NE(condition, nullptr);
        EXPECT_EQ(shape(*condition), test.shape);
    }
    // None of these columns is multi-language, so no parse may mark the statement as depending on
    // the data language.
    EXPECT_EQ(data.language_used, 0);
}

TEST_F(RoleConditionLanguage, RefusedTextsNameTheirFault) {
    struct Case {
        std::string text;
        std::string state;
        std::string message;
    };
    const std::string unexpected = "Unexpected token '";
    // QR000 is for text that does not fit the grammar, QR001 for a literal out of range and QR002
    // for an unknown column. Keywords count only as whole words, so "andy" is a column name, and
    // NOT is no keyword at all. An exponent needs a decimal point: 1e5 is read as 1 followed by
    // e5. The digits are checked without their sign, so -2147483648 is refused although it would
    // fit in 32 bits. The 20000 open brackets must end in an ordinary error and not exhaust the
    // stack.
    const std::vector<Case> cases = {
        {"", "QR000", "Unexpected end of condition"},
        {" \t\n", "QR000", "Unexpected end of condition"},
        {"kind =", "QR000", "Unexpected end of condition"},
        {"kind = 1)", "QR000", unexpected + ")'"},
        {"AND = 1", "QR000", unexpected + "AND'"},
        {"andy = 1", "QR002", "Table tccom001 has no column 'andy'"},
        {"kind = 1 \x80", "QR000", unexpected + "\x80'"},
        {"name || cuno = 'x'", "QR000", unexpected + "|'"},
        {"kind = 1 ! 2", "QR000", unexpected + "!'"},
        {"kind = 1\r", "QR000", unexpected + "\r'"},
        {"kind = .", "QR000", unexpected + ".'"},
        {"kind = 1e5", "QR000", unexpected + "e5'"},
        {"kind = kind = 1", "QR000", unexpected + "='"},
        {"(kind = 1) + 2", "QR000", unexpected + "+'"},
        {"-kind = 1", "QR000", unexpected + "kind'"},
        {"kind = -(1)", "QR000", unexpected + "('"},
        {"kind", "QR000", "Unexpected end of condition"},
        {"NOT kind = 1", "QR002", "Table tccom001 has no column 'NOT'"},
        {"name = 'open", "QR000", unexpected + "''"},
        {"name = 'two\nlines'", "QR000", unexpected + "''"},
        {"name 'ab''", "QR000", unexpected + "'ab''"},
        {"name = \"x\" AND 'y'", "QR000", "Unexpected end of condition"},
        {"kind = 2147483648", "QR001", "Integer literal 2147483648 is out of range"},
        {"kind = -2147483648", "QR001", "Integer literal 2147483648 is out of range"},
        {"kind = 99999999999999999999", "QR001", "Integer literal 99999999999999999999 is out of range"},
        {"limit = 1.0e999", "QR001", "Real literal 1.0e999 is out of range"},
        {"limit = 1.0e-999", "QR001", "Real literal 1.0e-999 is out of range"},
        {"nocol = 1", "QR002", "Table tccom001 has no column 'nocol'"},
        {"Kind = 1", "QR002", "Table tccom001 has no column 'Kind'"},
        {"company_nr = 1", "QR002", "Table tccom001 has no column 'company_nr'"},
        {"kind = 1 AND x$ = 2", "QR002", "Table tccom001 has no column 'x$'"},
        {std::string(20000, '(') + "kind = 1", "QR000", unexpected + "('"},
    };
    for (const Case& test : cases) {
        // The label is cut to 40 characters, or the case with 20000 brackets would flood the
        // output.
        SCOPED_TRACE(test.text.substr(0, 40));
        SQLVTTable table("tccom001", std::nullopt);
        RoleError error = role_error_of([&] { sql_role_cond_parse(data, test.text, table); });
        EXPECT_EQ(error.state, test.state);
        EXPECT_EQ(error.message, test.message);
        // The native code is the same for every refusal; only the state tells the kinds of fault
        // apart.
        EXPECT_EQ(error.native, 217);
    }
}

// The first text fails inside an open bracket, with one comparison finished and another begun. The
// second parse uses the same statement data and table, and its result must hold nothing of those
// parts.
TEST_F(RoleConditionLanguage, AParseAfterAFailedOneSeesOnlyItsOwnText) {
    SQLVTTable table("tccom001", std::nullopt);
    EXPECT_EQ(role_error_of([&] { sql_role_cond_parse(data, "kind = 1 AND (kind = 2 OR nocol", table); }).state,
              "QR002");
    SQLVTSCSearchCondPtr condition = sql_role_cond_parse(data, "kind = 1", table);
    ASSERT_NE(condition, nullptr);
    EXPECT_EQ(shape(*condition), compare(kKind, "=", integer(1)));
}

TEST_F(RoleConditionLanguage, TheCompanyColumnIsAlwaysUnderscoreCompnrAndUnderAnsiNamingAlsoCompanyNr) {
    SQLVTNodePtr ansi = std::make_unique<SQLVTTable>("tccom001", std::nullopt);
    // Mapping the names with kMapAnsi is what makes the table accept company_nr. On a table that
    // was not mapped, the same name is refused with QR002, as the cases above show.
    sql_map_names(ansi, scopes, data, kMapAnsi, nullptr);
    for (const char* text : {"_compnr = 100", "company_nr = 100"}) {
        SQLVTSCSearchCondPtr condition = sql_role_cond_parse(data, text, *ansi->AsTable());
        ASSERT_NE(condition, nullptr) << text;
        EXPECT_EQ(shape(*condition), compare("ColumnRef(0,5)", "=", integer(100))) << text;
    }
}

TEST_F(RoleConditionLanguage, AMultiLanguageColumnIsReadInTheDataLanguage) {
    // The languages are set and the schema cache is cleared before the table is built, so its
    // description is made under the new languages. The check of the column type below makes sure
    // of that.
    al_read_data_langs("en_US:b\nnl:a\n");
    sql_schema_cache_clear();
    SQLVTTable items("tcitm001", std::nullopt);
    ASSERT_EQ(items.GetColumnDescriptor(items.FindColumnIndex("dsca"))->type, QUARL_ML_STRING);
    SQLVTSCSearchCondPtr plain = sql_role_cond_parse(data, "item = 'x'", items);
    // The plain column must leave the mark at 0. Parsing it first shows that the 1 seen later
    // comes from the multi-language column.
    EXPECT_EQ(data.language_used, 0);
    SQLVTSCSearchCondPtr multi = sql_role_cond_parse(data, "dsca = 'x'", items);
    EXPECT_EQ(data.language_used, 1);
    // The column is wrapped so that one language is compared, not the whole multi-language value.
    EXPECT_NE(shape(*multi).find("MLOneLang("), std::string::npos) << shape(*multi);
    // The languages are taken back, so that tests which run later in the same process do not see
    // them.
    al_read_data_langs("");
}

TEST(RoleConditionKeeper, HandsBackWhatWasKeptLastAndDeletesTheRest) {
    SQLRoleCondKeeper keeper;
    SQLVTSCValueExpr* first = sql_role_cond_keep_value(keeper, std::make_unique<SQLVTSCIntegerConst>(1));
    SQLVTSCValueExpr* second = sql_role_cond_keep_value(keeper, std::make_unique<SQLVTSCIntegerConst>(2));
    sql_role_cond_keep_value(keeper, std::make_unique<SQLVTSCIntegerConst>(3));
    // Conditions are kept in a list of their own, so this one does not come between the values.
    sql_role_cond_keep_object(keeper, sql_role_cond_false());
    // The last two values are taken off and handed over in the order they were kept: 2 as the left
    // and 3 as the right operand. Only 1 stays in the keeper.
    auto [left, right] = sql_role_cond_drop_values(keeper);
    EXPECT_EQ(left.get(), second);
    EXPECT_EQ(keeper.values.size(), 1U);
    // A value that was taken out can be kept again, as happens when a part is built into a larger
    // one. The keeper now owns two values and one condition.
    sql_role_cond_keep_value(keeper, std::move(left));
    // This pointer does not own its value; the keeper still does, and deletes it in the next step.
    EXPECT_NE(first, nullptr);
    // Deleting clears both lists, which is what a failed parse needs for its leftover parts.
    sql_role_cond_delete_kept(keeper);
    EXPECT_EQ(keeper.values.size(), 0U);
    EXPECT_EQ(keeper.conditions.size(), 0U);
}

}  // namespace
}  // namespace tarv::test
