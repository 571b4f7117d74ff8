/*
 * Follows an identifier from its text to the node it stands for. The text is lowered and split
 * into qualifier and name; resolution then searches the scope levels from the innermost outwards
 * and puts a column reference, a combined column, an array element or an enumerated constant in
 * its place. Flags from the caller decide which of these are allowed, and each column found is
 * reported to a hook under its table's full name. The fixture keeps scopes, tree data and reports
 * across the calls of one test, so the order of calls matters where counts or reports are checked.
 */
#include "sql/plan/expressions/identifier.h"

#include <gmock/gmock.h>

#include "db/dictionary/dictionary.h"
#include "db/dictionary/enumerations.h"
#include "env/log/log.h"
#include "env/users/users.h"
#include "plan_fixture.h"
#include "sql/plan/expressions/case.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/constants.h"
#include "sql/plan/expressions/indexing.h"
#include "support/environment.h"
#include "support/sample_dictionary.h"

namespace tarv::test {
namespace {

SQLVTSCIdentifier::StringPtr part(std::string text, int32_t line = 0) {
    auto string = std::make_unique<SQLVTSCIdentifier::String>(std::move(text));
    string->lineNumber = line;
    return string;
}

// An identifier written as one piece. Any dot in it is found by the constructor, so the split is
// provisional and resolution may still read the text as a whole.
std::unique_ptr<SQLVTSCIdentifier> token(std::string text, int32_t line = 0) {
    return std::make_unique<SQLVTSCIdentifier>(part(std::move(text), line));
}

TEST(PlanIdentifier, SplitsAndLowersItsText) {
    auto dotted = token("Cust.Name", 2);
    EXPECT_EQ(dotted->GetText(), "cust.name");
    EXPECT_EQ(dotted->GetQualifier(), "cust");
    EXPECT_EQ(dotted->GetName(), "name");
    EXPECT_FALSE(dotted->IsSplitFinal());
    EXPECT_EQ(dotted->lineNumber, 2);
    EXPECT_EQ(dump_of(*dotted), "Identifier(cust.name)");

    // With nothing before the dot there is no qualifier, and the dot stays part of the name.
    auto leading = token(".abc");
    EXPECT_FALSE(leading->HasQualifier());
    EXPECT_EQ(leading->GetName(), ".abc");

    // Two parts fix the split, whatever dots the second part contains. The line comes from the
    // first part, here 4.
    SQLVTSCIdentifier parts(part("T1", 4), part("A.B", 5));
    EXPECT_EQ(parts.GetText(), "t1.a.b");
    EXPECT_EQ(parts.GetQualifier(), "t1");
    EXPECT_EQ(parts.GetName(), "a.b");
    EXPECT_TRUE(parts.IsSplitFinal());
    EXPECT_EQ(parts.lineNumber, 4);
    // Equality goes by the joined text and ignores whether the split is final.
    EXPECT_TRUE(parts.Equals(*token("t1.a.b")));
    EXPECT_FALSE(parts.Equals(*token("t1.a")));
    // Without a qualifier the line comes from the name part.
    EXPECT_EQ(SQLVTSCIdentifier(nullptr, part("x", 8)).lineNumber, 8);

    SQLVTSCValueExprPtr copy = dotted->Clone();
    // The original is destroyed before the copy is read, so a copy whose qualifier or name still
    // pointed into the original's text would be caught.
    dotted.reset();
    ASSERT_TRUE(copy->IsIdentifier());
    EXPECT_EQ(copy->AsIdentifier()->GetText(), "cust.name");
    EXPECT_EQ(copy->AsIdentifier()->GetQualifier(), "cust");
    EXPECT_FALSE(copy->AsIdentifier()->IsSplitFinal());
    EXPECT_EQ(copy->lineNumber, 0);
}

TEST(PlanIdentifier, APartMustHoldPrintableCharacters) {
    // The number in the message is the byte as an unsigned value: \xE9 is 233, where a signed char
    // would give -23. The error carries the line of the faulty part, 3, and not that of the valid
    // first part.
    const std::pair<std::string, std::string> cases[] = {{"", "Empty identifier"},
                                                         {"a\tb", "Illegal character 9 in identifier"},
                                                         {"caf\xE9", "Illegal character 233 in identifier"}};
    for (const auto& [text, message] : cases) {
        RaisedError error = raised_by([&] { SQLVTSCIdentifier(part("ok"), part(text, 3)); });
        EXPECT_EQ(error.state, "42I00");
        EXPECT_EQ(error.message, message);
        EXPECT_EQ(error.line, 3);
    }
}

TEST(PlanIdentifier, TellsTheArrayElementForm) {
    // The form is a nonempty name followed by digits in parentheses, with nothing after them.
    const std::pair<const char*, bool> cases[] = {{"arr(3)", true}, {"a(12)", true}, {"(3)", false}, {"a()", false},
                                                  {"a(x)", false},  {"a3)", false},  {"arr", false}, {"a(1)b", false}};
    for (auto [text, form] : cases) EXPECT_EQ(token(text)->EndsWithIndex(), form) << text;
}

// Two scope levels, the outer one pushed first. Positions count on through the tables of a level:
// f has the columns 0 to 7, so shared of s is 8 and its column named "s.x" is 9. The name shared
// occurs in both inner tables and a occurs in both levels, which the tests on ambiguity and hiding
// need.
class NameResolution : public testing::Test {
protected:
    NameResolution() {
        scopes.Push(std::make_unique<MemoryScopeLevel>(std::vector<ScopeTable>{
            {"tcout001", "o", {column("a", QUARL_INTEGER), column("only_outer", QUARL_STRING)}}}));
        auto inner = std::make_unique<MemoryScopeLevel>(std::vector<ScopeTable>{
            {"tcfirst_with_a_long_table_name",
             "f",
             {column("a", QUARL_REAL), column("shared", QUARL_INTEGER), column("rcd_utc", QUARL_TIMESTAMP),
              column("arr", QUARL_INTEGER, 4), column("doc", QUARL_BLOB), column("text", QUARL_ML_STRING),
              column("a_rather_long_column_name", QUARL_STRING), column("_compnr", QUARL_INTEGER)},
             7,
             {{"pair", {0, 1}}}},
            {"tcsec001", "s", {column("shared", QUARL_INTEGER), column("s.x", QUARL_STRING)}}});
        // Kept as a plain pointer before ownership moves to `scopes`, so that a test can read the
        // lookup counter of the level.
        innermost = inner.get();
        scopes.Push(std::move(inner));
    }

    // Takes the expression over and hands back what stands in its place, which may be a different
    // node.
    SQLVTSCValueExprPtr resolve(SQLVTSCValueExprPtr expression, uint32_t flags = 0, int32_t in_expression = 0) {
        sql_resolve_names(expression, scopes, data, flags, &hook, in_expression);
        return expression;
    }

    std::string resolved_dump(const std::string& text, uint32_t flags = 0) {
        return dump_of(*resolve(token(text), flags));
    }

    RaisedError refusal(const std::string& text, uint32_t flags = 0, int32_t in_expression = 0) {
        SQLVTSCValueExprPtr identifier = token(text, 11);
        return raised_by([&] { resolve(std::move(identifier), flags, in_expression); });
    }

    MemoryScopeLevel* innermost = nullptr;
    SQLVTScopeStack scopes;
    SQLVTreeData data;
    std::vector<std::string> reported;
    // The text arrives as a view, so it is copied into a string for reading after the call.
    SQLWhereUsedHook hook = [this](std::string_view text, SQLWhereUsedKind kind) {
        EXPECT_EQ(kind, kWhereUsedColumn);
        reported.emplace_back(text);
    };
};

TEST_F(NameResolution, InnerNamesHideOuterOnesWhichStayReachable) {
    // Both levels have a column a, and the bare name takes the inner one, of type REAL. The
    // qualifier o reaches the outer one, where -1 in the dump means one level out.
    SQLVTSCValueExprPtr hidden = resolve(token("a", 9));
    EXPECT_EQ(dump_of(*hidden), "ColumnRef(0,0)");
    EXPECT_EQ(hidden->lineNumber, 9);
    EXPECT_EQ(hidden->GetTypeFlags().Get(), static_cast<uint32_t>(QUARL_REAL));
    EXPECT_EQ(resolved_dump("o.a"), "ColumnRef(-1,0)");
    EXPECT_EQ(resolved_dump("only_outer"), "ColumnRef(-1,1)");
    EXPECT_EQ(resolved_dump("s.shared"), "ColumnRef(0,8)");
    // Table s has no column x, but it has one whose own name is "s.x". The provisional split
    // fails, and the whole text is then found as a column name.
    EXPECT_EQ(resolved_dump("S.X"), "ColumnRef(0,9)");
    EXPECT_THAT(reported, testing::ElementsAre("tcfirst_with_a_long_table_name.a", "tcout001.a", "tcout001.only_outer",
                                               "tcsec001.shared", "tcsec001.s.x"));
}

TEST_F(NameResolution, ASplitWrittenAsTwoPartsIsFinal) {
    // The same text as S.X above, but given as two parts: the split is final, so the column named
    // "s.x" is not considered.
    SQLVTSCValueExprPtr parts = std::make_unique<SQLVTSCIdentifier>(part("s", 2), part("x", 2));
    RaisedError error = raised_by([&] { resolve(std::move(parts)); });
    EXPECT_EQ(error.state, "42I03");
    EXPECT_EQ(error.message, "Unknown column 's.x'");
}

TEST_F(NameResolution, AnAmbiguousNameIsReportedAtTheIdentifiersLine) {
    // Both tables are in the same level, so neither hides the other. With a qualifier, as in
    // s.shared, the name is unique.
    RaisedError error = refusal("shared");
    EXPECT_EQ(error.state, "42I02");
    EXPECT_EQ(error.message, "Ambiguous column reference 'shared'");
    EXPECT_EQ(error.line, 11);
}

TEST_F(NameResolution, ASetFunctionArgumentAsksTheSetFunctionLookupAndRefusesOuterColumns) {
    // The flag sends the search through a separate lookup of the scope level, which the counter
    // proves.
    EXPECT_EQ(resolved_dump("a", kMapSetFunctionArgument), "ColumnRef(0,0)");
    EXPECT_EQ(innermost->set_function_lookups, 1);
    // Without the flag this name resolves to a column one level out; as the argument of a set
    // function it is refused.
    RaisedError error = refusal("only_outer", kMapSetFunctionArgument);
    EXPECT_EQ(error.state, "42I90");
    EXPECT_EQ(error.message, "Outer column reference 'only_outer' used in set function specification");
    EXPECT_EQ(error.line, 11);
}

TEST_F(NameResolution, ACombinedColumnBecomesAPseudoColumnWhereARowMayStand) {
    // The combined column stands for the positions 0 and 1, so it expands to a and shared. Each
    // component takes the identifier's line, and the components are reported before the combined
    // name itself.
    SQLVTSCValueExprPtr pair = resolve(token("pair", 4));
    ASSERT_TRUE(pair->IsPseudoColumnRef());
    auto& pseudo = static_cast<SQLVTSCPseudoColumnRef&>(*pair);
    EXPECT_EQ(pseudo.GetName(), "pair");
    EXPECT_EQ(pseudo.lineNumber, 4);
    std::vector<std::string> components;
    for (const SQLVTSCValueExprPtr& component : pseudo.GetElements()) {
        components.push_back(dump_of(*component));
        EXPECT_EQ(component->lineNumber, 4);
    }
    EXPECT_THAT(components, testing::ElementsAre("ColumnRef(0,0)", "ColumnRef(0,1)"));
    EXPECT_THAT(reported,
                testing::ElementsAre("tcfirst_with_a_long_table_name.a", "tcfirst_with_a_long_table_name.shared",
                                     "tcfirst_with_a_long_table_name.pair"));

    // The last argument says that the name stands inside an expression, where a row of several
    // columns has no meaning.
    RaisedError error = refusal("pair", 0, 1);
    EXPECT_EQ(error.state, "42I10");
    EXPECT_EQ(error.message, "Combined column 'pair' used in expression");
}

TEST_F(NameResolution, TheCompanyNumberColumnKnowsItsTable) {
    // This column gets a reference class of its own, which also lists the tables it belongs to;
    // one table is expected here.
    SQLVTSCValueExprPtr compnr = resolve(token("_compnr"));
    ASSERT_TRUE(compnr->AsColumnRef() && compnr->AsColumnRef()->IsCompnrColumnRef());
    EXPECT_THAT(compnr->AsColumnRef()->AsCompnrColumnRef()->GetTables(), testing::SizeIs(1));
    EXPECT_EQ(dump_of(*compnr), "CompnrColumnRef(0,7)");
}

TEST_F(NameResolution, BlobAndMultiLanguageColumnsNeedTheirFlags) {
    RaisedError blob = refusal("doc");
    EXPECT_EQ(blob.state, "42I94");
    EXPECT_EQ(blob.message, "Unsupported use of BLOB column 'doc'");
    EXPECT_EQ(blob.line, 11);
    EXPECT_EQ(resolved_dump("doc", kMapBlobAllowed), "ColumnRef(0,4)");
    // Read as it is, the column does not touch the statement language, so `language_used` must
    // still be 0. The later lookup without the flag sets it to 1, so these steps cannot change
    // places.
    EXPECT_EQ(resolved_dump("text", kMapMLStringAsIs), "ColumnRef(0,5)");
    EXPECT_EQ(data.language_used, 0);
    SQLVTSCValueExprPtr selected = resolve(token("text", 7));
    EXPECT_EQ(dump_of(*selected).rfind("MLOneLang(ParameterRef(", 0), 0U) << dump_of(*selected);
    EXPECT_EQ(selected->lineNumber, 7);
    EXPECT_EQ(selected->GetTypeFlags().Get(), static_cast<uint32_t>(QUARL_STRING));
    EXPECT_EQ(data.language_used, 1);
}

TEST_F(NameResolution, ACaseKeepsTheCallersFlagsOnlyForItsResults) {
    // The operand and WHEN operands lose the multi-language and BLOB bits; the results keep them.
    auto clauses = std::make_unique<SQLVTSCCaseWhenClauseList>();
    // The WHEN operand is a multi-language column and the result a BLOB column, so one clause
    // shows both treatments.
    clauses->Append(std::make_unique<SQLVTSCCaseWhenClause>(token("text"), token("doc")));
    SQLVTSCValueExprPtr expression =
        std::make_unique<SQLVTSCSimpleCase>(token("text"), std::move(clauses), token("text"));
    expression = resolve(std::move(expression), kMapMLStringAsIs | kMapBlobAllowed);
    const auto& resolved = static_cast<const SQLVTSCCase&>(*expression);
    EXPECT_EQ(dump_of(*resolved.GetOperand()).rfind("MLOneLang(", 0), 0U);
    EXPECT_EQ(dump_of(*resolved.GetClauses()[0].when_operand).rfind("MLOneLang(", 0), 0U);
    EXPECT_EQ(dump_of(*resolved.GetClauses()[0].result), "ColumnRef(0,4)");
    EXPECT_EQ(dump_of(*resolved.GetElse()), "ColumnRef(0,5)");

    // The caller allows BLOB columns, but that permission does not reach a WHEN operand.
    auto blob_when = std::make_unique<SQLVTSCCaseWhenClauseList>();
    blob_when->Append(std::make_unique<SQLVTSCCaseWhenClause>(token("doc", 3), token("a")));
    SQLVTSCValueExprPtr refused = std::make_unique<SQLVTSCSimpleCase>(token("a"), std::move(blob_when), nullptr);
    EXPECT_EQ(raised_by([&] { resolve(std::move(refused), kMapBlobAllowed); }).state, "42I94");

    // A combined column is refused anywhere inside a CASE, even where the caller allows one.
    SQLVTSCValueExprPtr combined = std::make_unique<SQLVTSCCoalesce>([&] {
        auto elements = std::make_unique<SQLVTSCCaseWhenClauseList>();
        elements->Append(std::make_unique<SQLVTSCCaseWhenClause>(SQLVTSCValueExprPtr(token("pair"))));
        return elements;
    }());
    // The caller passes 0, which outside a CASE would allow the combined column; the CASE itself
    // marks its parts as inside an expression.
    RaisedError error = raised_by([&] { resolve(std::move(combined), 0, 0); });
    EXPECT_EQ(error.state, "42I10");
    EXPECT_EQ(error.message, "Combined column 'pair' used in expression");
}

TEST_F(NameResolution, AnUnknownNameWithAnIndexIsAnArrayElement) {
    // No column is called "arr(3)", so with kMapIdentifierNames the ending is taken off and
    // becomes the index. The element has the type of the array's items.
    SQLVTSCValueExprPtr element = resolve(token("f.arr(3)", 6), kMapIdentifierNames);
    EXPECT_EQ(dump_of(*element), "Indexing(ColumnRef(0,3),IntegerConst(3))");
    EXPECT_EQ(element->lineNumber, 6);
    EXPECT_EQ(element->GetTypeFlags().Get(), static_cast<uint32_t>(QUARL_INTEGER));
    // Without the flag the ending stays part of the name, and the message shows the text in full.
    EXPECT_EQ(refusal("arr(3)").message, "Unknown column 'arr(3)'");
    // The index does not fit in 32 bits, whose largest signed value is 2147483647, so the text is
    // not taken as an array element and is reported whole.
    EXPECT_EQ(refusal("arr(99999999999)", kMapIdentifierNames).message, "Unknown column 'arr(99999999999)'");
    // Here the index is valid and has been split off, so the message names just the array that was
    // not found.
    EXPECT_EQ(refusal("missing(2)", kMapIdentifierNames).message, "Unknown column 'missing'");
}

TEST(PlanIndexing, ChecksItsArrayAndIndex) {
    auto indexing = [](int32_t depth, SQLVTSCValueExprPtr index) {
        auto array = std::make_unique<SQLVTSCColumnRef>(0, 0, column("arr", QUARL_INTEGER, depth));
        auto made = std::make_unique<SQLVTSCIndexing>(std::move(array), std::move(index));
        made->lineNumber = 2;
        return made;
    };
    // Depth 1 is a plain column, which cannot be indexed.
    RaisedError scalar = raised_by([&] { indexing(1, std::make_unique<SQLVTSCIntegerConst>(1))->CheckArrayUse(); });
    EXPECT_EQ(scalar.state, "42I06");
    EXPECT_EQ(scalar.message, "Array indexing operator applied to non array column");
    RaisedError text = raised_by([&] { indexing(3, std::make_unique<SQLVTSCStringConst>("1", 1))->CheckTypes(); });
    EXPECT_EQ(text.state, "42T07");
    EXPECT_EQ(text.message, "Invalid type for array index. Expextected type INTEGER");

    // The last argument of the cast allows promotion: with 1 an INTEGER element may serve as a
    // REAL, with 0 the same request is a type conflict.
    SQLVTSCValueExprPtr promoted = indexing(3, std::make_unique<SQLVTSCIntegerConst>(1));
    sql_cast(promoted, QUARL_REAL, 1);
    SQLVTSCValueExprPtr strict = indexing(3, std::make_unique<SQLVTSCIntegerConst>(1));
    RaisedError refused = raised_by([&] { sql_cast(strict, QUARL_REAL, 0); });
    EXPECT_EQ(refused.state, "42T10");
    EXPECT_EQ(refused.message, "Type conflict on indexing expression. Type REAL expected");

    SQLVTSCValueExprPtr copy = promoted->Clone();
    EXPECT_TRUE(copy->Equals(*promoted));
    // Same array, other index: the index takes part in the comparison.
    EXPECT_FALSE(copy->Equals(*indexing(3, std::make_unique<SQLVTSCIntegerConst>(2))));
    EXPECT_TRUE(promoted->CreateRS({})->IsIndexing());
}

// Adds a data dictionary to the scopes. The order of the steps matters: the sample dictionary is
// installed before the local dictionary is opened, and the domain's file is written before the
// domain is looked up.
class DomainConstants : public NameResolution {
protected:
    DomainConstants() {
        install_sample_dictionary(environment);
        log_start_program("test");
        al_init_user(0);
        init_local_dd();
        // The digits in front of a constant's name are its number, so on.hold has 7 and none has
        // 0.
        write_dictionary_file(environment, "dzz.pd",
                              "D\n:NAME zzstate\n:TYPE e2\n:BODY 2\n:000none~None\n:007on.hold~On hold\n");
        qpd_lookup_domain("zzstate");
    }

    Environment environment;
};

TEST_F(DomainConstants, ANameThatIsNoColumnMayBeAConstantOfAnEnumeratedDomain) {
    // No table has this qualifier, so the text is tried as domain and constant. It is split at the
    // first dot, giving zzstate and on.hold, without regard to case. The reports stay empty
    // because no column was used.
    SQLVTSCValueExprPtr constant = resolve(token("ZZSTATE.On.Hold", 5));
    EXPECT_EQ(dump_of(*constant), "IntegerConst(7)");
    EXPECT_EQ(constant->lineNumber, 5);
    EXPECT_TRUE(reported.empty());
    // A constant with number 0 is not accepted in this way, and the name is reported as an unknown
    // column.
    RaisedError zero = refusal("zzstate.none");
    EXPECT_EQ(zero.state, "42I03");
    EXPECT_EQ(zero.message, "Unknown column 'zzstate.none'");
    EXPECT_EQ(zero.line, 11);
}

}  // namespace
}  // namespace tarv::test
