/*
 * Builds function nodes of the plan tree by hand and checks the stages they pass through: name
 * resolution, type check, cast and the creation of the evaluable form. A cast or a resolution may
 * put another node in place of the one it is given, so the tests look at the owning pointer
 * afterwards. Refusals are compared by SQL state, message and line, and trees by their dump. The
 * table of data languages is shared by the whole process, so the tests that need it load it
 * through a fixture.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "env/texts/data_languages.h"
#include "plan_fixture.h"
#include "sql/exec/expressions/extract.h"
#include "sql/exec/expressions/fold.h"
#include "sql/exec/expressions/ml_functions.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/constants.h"
#include "sql/plan/expressions/date_time_functions.h"
#include "sql/plan/expressions/fold.h"
#include "sql/plan/expressions/identifier.h"
#include "sql/plan/expressions/ml_functions.h"
#include "sql/plan/expressions/parameter_ref.h"
#include "sql/plan/expressions/text_content.h"
#include "sql/wire/parameter.h"

namespace tarv::test {
namespace {

// A column that is already resolved, in scope 0 at position `id`. A depth above 1 makes it an
// array.
SQLVTSCValueExprPtr column_of(int32_t type, int32_t id = 0, int32_t depth = 1) {
    return std::make_unique<SQLVTSCColumnRef>(0, id, column("c", type, depth));
}

SQLVTSCValueExprPtr text(const char* value) {
    return std::make_unique<SQLVTSCStringConst>(value, static_cast<int64_t>(std::strlen(value)));
}

template <class Function, class... Arguments>
SQLVTSCValueExprPtr make(Arguments&&... arguments) {
    auto function = std::make_unique<Function>(std::forward<Arguments>(arguments)...);
    function->lineNumber = 6;
    return function;
}

// The line is set on the part, because the identifier takes its own line from there.
SQLVTSCValueExprPtr identifier(const char* text, int32_t line) {
    auto part = std::make_unique<SQLVTSCIdentifier::String>(text);
    part->lineNumber = line;
    return std::make_unique<SQLVTSCIdentifier>(std::move(part));
}

// One scope level with one table t, whose columns a, b and m have the positions 0, 1 and 2. The
// name ab is a combined column made of positions 0 and 1.
struct Scopes {
    Scopes() {
        scopes.Push(std::make_unique<MemoryScopeLevel>(std::vector<ScopeTable>{
            {"t",
             "t",
             {column("a", QUARL_TIMESTAMP), column("b", QUARL_STRING), column("m", QUARL_ML_STRING)},
             -1,
             {{"ab", {0, 1}}}}}));
    }
    // Takes the pointer by reference, since resolution replaces an identifier with the node it
    // stands for.
    void Resolve(SQLVTSCValueExprPtr& expression, uint32_t flags = 0) {
        sql_resolve_names(expression, scopes, data, flags, nullptr, 0);
    }
    SQLVTScopeStack scopes;
    // Holds the language parameter that a resolved multi-language column refers to, so a Scopes
    // object has to outlive the expressions resolved with it.
    SQLVTreeData data;
};

// The first case has three wrong operands and the second has two, yet only the leftmost wrong one
// is reported.
TEST(PlanFunctions, ConvertTZChecksItsOperandsInOrder) {
    struct Case {
        int32_t first, second, third;
        const char* message;
    };
    const Case cases[] = {
        {QUARL_DATE, QUARL_INTEGER, QUARL_INTEGER,
         "Invalid type for first operand of convert_tz function. Expected type TIMESTAMP"},
        {QUARL_TIMESTAMP, QUARL_INTEGER, QUARL_INTEGER,
         "Invalid type for second operand of convert_tz function. Expected type STRING"},
        {QUARL_TIMESTAMP, QUARL_STRING, QUARL_RAW,
         "Invalid type for third operand of convert_tz function. Expected type STRING"},
    };
    for (const Case& c : cases) {
        SQLVTSCValueExprPtr convert =
            make<SQLVTSCConvertTZ>(column_of(c.first), column_of(c.second), column_of(c.third));
        RaisedError error = raised_by([&] { convert->CheckTypes(); });
        EXPECT_EQ(error.state, "42T32");
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(error.line, 6);
    }
    // A parameter has no type until a cast gives it one. Here the operand position decides: the
    // first operand of CONVERT_TZ has to be a TIMESTAMP.
    SQLParameter stamp;
    SQLVTSCValueExprPtr convert =
        make<SQLVTSCConvertTZ>(std::make_unique<SQLVTSCParameterRef>(&stamp), text("UTC"), text("CET"));
    const SQLVTSCValueExpr* before = convert.get();
    // The function has one result type and disregards the INTEGER asked for: the node stays in
    // place and still reports TIMESTAMP.
    sql_cast(convert, QUARL_INTEGER, 0);
    EXPECT_EQ(convert.get(), before);
    EXPECT_EQ(stamp.GetType(), QUARL_TIMESTAMP);
    EXPECT_EQ(convert->GetTypeFlags().Get(), static_cast<uint32_t>(QUARL_TIMESTAMP));
    EXPECT_EQ(dump_of(*convert),
              "CONVERT_TZ(ParameterRef(" + dump_of([&] { stamp.Print(); }) + "),StringConst(UTC),StringConst(CET))");
}

TEST(PlanFunctions, ACombinedColumnArgumentStopsTheResolution) {
    Scopes s;
    SQLVTSCValueExprPtr convert = make<SQLVTSCConvertTZ>(identifier("a", 1), identifier("ab", 2), identifier("zz", 3));
    RaisedError error = raised_by([&] { s.Resolve(convert); });
    EXPECT_EQ(error.state, "42I10");
    EXPECT_EQ(error.message, "Combined column 'ab' used in function CONVERT_TZ");
    EXPECT_EQ(error.line, 2);

    // Arguments lose the caller's multi-language and BLOB bits.
    SQLVTSCValueExprPtr zoned = make<SQLVTSCConvertTZ>(identifier("a", 1), identifier("m", 2), identifier("b", 3));
    s.Resolve(zoned, kMapMLStringAsIs | kMapBlobAllowed);
    // A result of 0 from `rfind` with start 0 means that the dump begins with this text. The
    // column m was wrapped although the caller passed kMapMLStringAsIs.
    EXPECT_EQ(dump_of(static_cast<SQLVTSCFunction&>(*zoned).GetArgument(1)).rfind("MLOneLang(", 0), 0U);

    // Depth 3 makes the argument an array. The message names the function as UPPER because the
    // first operand of the fold is 1.
    SQLVTSCValueExprPtr array = make<SQLVTSCFold>(1, column_of(QUARL_STRING, 0, 3));
    RaisedError refused = raised_by([&] { array->CheckArrayUse(); });
    EXPECT_EQ(refused.state, "42I50");
    EXPECT_EQ(refused.message, "Array value not allowed in function UPPER");
    EXPECT_EQ(refused.line, 6);
}

TEST(PlanFunctions, TextContentRefusesAnUnknownOrACombinedColumnAtTheIdentifier) {
    const struct {
        const char* name;
        const char* state;
        const char* message;
    } cases[] = {
        {"zz", "42I03", "Unknown column 'zz'"},
        {"ab", "42I10", "Combined column 'ab' used in text_content function"},
    };
    for (const auto& c : cases) {
        Scopes s;
        auto part = std::make_unique<SQLVTSCIdentifier::String>(c.name);
        part->lineNumber = 2;
        SQLVTSCValueExprPtr content =
            make<SQLVTSCTextContent>(std::make_unique<SQLVTSCIdentifier>(std::move(part)), nullptr);
        RaisedError error = raised_by([&] { s.Resolve(content); });
        EXPECT_EQ(error.state, c.state) << c.name;
        EXPECT_EQ(error.message, c.message) << c.name;
        EXPECT_EQ(error.line, 2) << c.name;
    }
}

TEST(PlanFunctions, ExtractCastsItsArgumentToItsOneTypeAndATimeFieldOfADateIsZero) {
    SQLVTSCValueExprPtr hour = make<SQLVTSCExtract>(kFieldHour, column_of(QUARL_DATE));
    sql_cast(hour, QUARL_INTEGER, 1);
    ASSERT_TRUE(hour->IsIntegerConst());
    EXPECT_EQ(hour->AsIntegerConst()->GetValue(), 0);
    EXPECT_EQ(hour->lineNumber, 6);

    SQLVTSCValueExprPtr year = make<SQLVTSCExtract>(kFieldYear, column_of(QUARL_DATE));
    sql_cast(year, QUARL_INTEGER, 1);
    EXPECT_EQ(dump_of(*year), "EXTRACT(YEAR FROM ColumnRef(0,0))");

    // EXTRACT accepts DATE and TIMESTAMP; a parameter that could be either becomes a TIMESTAMP.
    SQLParameter any;
    SQLVTSCValueExprPtr of_parameter = make<SQLVTSCExtract>(kFieldDay, std::make_unique<SQLVTSCParameterRef>(&any));
    sql_cast(of_parameter, QUARL_INTEGER, 1);
    EXPECT_EQ(any.GetType(), QUARL_TIMESTAMP);

    // The cast leaves an argument of a wrong type alone and raises nothing. Refusing it is the
    // work of CheckTypes, as the next expectation shows for a STRING.
    SQLVTSCValueExprPtr of_number = make<SQLVTSCExtract>(kFieldMonth, std::make_unique<SQLVTSCIntegerConst>(5));
    sql_cast(of_number, QUARL_INTEGER, 1);
    EXPECT_EQ(dump_of(*of_number), "EXTRACT(MONTH FROM IntegerConst(5))");
    EXPECT_EQ(raised_by([&] { make<SQLVTSCExtract>(kFieldDay, column_of(QUARL_STRING))->CheckTypes(); }).message,
              "Invalid type for expression in EXTRACT function. Expected type DATE or TIMESTAMP");

    // The field has to reach the evaluable form, which is a separate object. A field number
    // without a name, such as 9, still gives a dump, with <?> in its place.
    auto evaluable = year->CreateRS({});
    EXPECT_EQ(dynamic_cast<SQLRSSCExtract&>(*evaluable).GetField(), kFieldYear);
    EXPECT_EQ(dump_of(*make<SQLVTSCExtract>(9, column_of(QUARL_DATE))), "EXTRACT(<?> FROM ColumnRef(0,0))");
}

TEST(PlanFunctions, WithTheTraceOffNothingIsWritten) {
    // Dump writes to stderr depending on the trace setting, so the setting is cleared before the
    // capture starts.
    set_sql_trace(0);
    testing::internal::CaptureStderr();
    make<SQLVTSCExtract>(9, column_of(QUARL_DATE))->Dump();
    make<SQLVTSCConvertTZ>(column_of(QUARL_TIMESTAMP), text("a"), text("b"))->Dump();
    make<SQLVTSCMLOneLang>(text("nl"), column_of(QUARL_ML_STRING))->Dump();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(PlanFunctions, EqualityNeedsTheSameNameFieldAndArguments) {
    SQLVTSCValueExprPtr year = make<SQLVTSCExtract>(kFieldYear, column_of(QUARL_DATE));
    EXPECT_TRUE(year->Equals(*make<SQLVTSCExtract>(kFieldYear, column_of(QUARL_DATE))));
    EXPECT_FALSE(year->Equals(*make<SQLVTSCExtract>(kFieldMonth, column_of(QUARL_DATE))));
    // Both nodes are functions over a DATE column, but a different function is never equal.
    EXPECT_FALSE(year->Equals(*make<SQLVTSCConvertTZ>(column_of(QUARL_DATE), text("a"), text("b"))));
    SQLVTSCValueExprPtr convert = make<SQLVTSCConvertTZ>(column_of(QUARL_TIMESTAMP), text("a"), text("b"));
    EXPECT_TRUE(convert->Equals(*make<SQLVTSCConvertTZ>(column_of(QUARL_TIMESTAMP), text("a"), text("b"))));
    SQLVTSCValueExprPtr upper = make<SQLVTSCFold>(1, column_of(QUARL_STRING));
    EXPECT_FALSE(upper->Equals(*make<SQLVTSCFold>(0, column_of(QUARL_STRING))));
    // Any nonzero first operand means upper case, so 7 equals 1 while 0 differs.
    EXPECT_TRUE(upper->Equals(*make<SQLVTSCFold>(7, column_of(QUARL_STRING))));

    // A clone is deep: it compares equal but owns argument nodes of its own. The line number is
    // not copied and starts at 0.
    SQLVTSCValueExprPtr copy = convert->Clone();
    EXPECT_TRUE(copy->Equals(*convert));
    EXPECT_EQ(copy->lineNumber, 0);
    EXPECT_NE(&static_cast<SQLVTSCConvertTZ&>(*copy).GetArgument(0),
              &static_cast<SQLVTSCConvertTZ&>(*convert).GetArgument(0));
}

TEST(PlanFunctions, FoldTakesAStringAndCastsItsArgument) {
    SQLVTSCValueExprPtr lower = make<SQLVTSCFold>(0, column_of(QUARL_INTEGER));
    RaisedError error = raised_by([&] { lower->CheckTypes(); });
    EXPECT_EQ(error.state, "42T32");
    EXPECT_EQ(error.message, "Invalid type for expression in LOWER function. Expected type STRING");
    EXPECT_EQ(raised_by([&] { make<SQLVTSCFold>(3, column_of(QUARL_DATE))->CheckTypes(); }).message,
              "Invalid type for expression in UPPER function. Expected type STRING");

    SQLParameter any;
    SQLVTSCValueExprPtr upper = make<SQLVTSCFold>(1, std::make_unique<SQLVTSCParameterRef>(&any));
    // Unlike the multi-language stub below, an untyped parameter is read as a plain STRING.
    sql_cast(upper, QUARL_STRING, 0);
    EXPECT_EQ(any.GetType(), QUARL_STRING);
    EXPECT_EQ(dynamic_cast<SQLRSSCFold&>(*upper->CreateRS({})).GetUpper(), 1);

    struct Either : SQLVTSCStringConst {
        using SQLVTSCStringConst::SQLVTSCStringConst;
        void AddTypeFlags(SQLVTTypeFlags& flags) override { flags.Add(QUARL_STRING | QUARL_ML_STRING); }
        // Returns itself, so the fold keeps this very object and the recorded type can be read
        // afterwards.
        SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t) override {
            cast_to = type;
            return self;
        }
        uint32_t cast_to = 0;
    };
    auto either = std::make_unique<Either>("x", 1);
    // Taken before ownership moves into the fold; the pointer is valid as long as `fold` lives.
    Either* seen = either.get();
    SQLVTSCValueExprPtr fold = make<SQLVTSCFold>(0, std::move(either));
    sql_cast(fold, QUARL_STRING, 0);
    // Where an argument can be either kind of string, the fold prefers the multi-language type, so
    // no translation is dropped by the cast.
    EXPECT_EQ(seen->cast_to, static_cast<uint32_t>(QUARL_ML_STRING));
}

// Languages are numbered by their place in the list: en_US is 0, nl is 1 and de is 2. The mark +
// makes fr not yet available and - makes es no longer available. The table outlives a test, so it
// is read anew after each one.
class PlanMLFunctions : public testing::Test {
protected:
    void SetUp() override { al_read_data_langs("en_US:b\nnl:a\nde:a\nfr:+\nes:-\n"); }
    void TearDown() override { al_read_data_langs(""); }
};

// A plain string has no language versions, so the cast can settle the answer at once: the text
// itself, the undetermined language, or 0 for the check.
TEST_F(PlanMLFunctions, OverAPlainStringTheyFoldAway) {
    SQLVTSCValueExprPtr one = make<SQLVTSCMLOneLang>(text("nl"), column_of(QUARL_STRING));
    sql_cast(one, QUARL_STRING, 0);
    EXPECT_TRUE(one->IsColumnRef());
    SQLVTSCValueExprPtr lang = make<SQLVTSCMLLangOf>(text("nl"), column_of(QUARL_STRING));
    sql_cast(lang, QUARL_STRING, 0);
    ASSERT_TRUE(lang->IsStringConst());
    // The language code is padded with blanks to five characters.
    EXPECT_EQ(static_cast<SQLVTSCStringConst&>(*lang).GetText(), "und  ");
    SQLVTSCValueExprPtr check = make<SQLVTSCMLCheckInLang>(text("nl"), column_of(QUARL_STRING));
    sql_cast(check, QUARL_INTEGER, 0);
    ASSERT_TRUE(check->IsIntegerConst());
    EXPECT_EQ(check->AsIntegerConst()->GetValue(), 0);

    // Over a multi-language column the answer depends on the row, so the node must survive the
    // cast.
    SQLVTSCValueExprPtr kept = make<SQLVTSCMLCheckInLang>(text("nl"), column_of(QUARL_ML_STRING));
    const SQLVTSCValueExpr* before = kept.get();
    sql_cast(kept, QUARL_INTEGER, 0);
    EXPECT_EQ(kept.get(), before);
    EXPECT_EQ(kept->GetTypeFlags().Get(), static_cast<uint32_t>(QUARL_INTEGER));
    EXPECT_EQ(dump_of(*kept), "MLCheckInLang(StringConst(nl),ColumnRef(0,0))");
    // The last entry has no language operand, and the type of the text is still checked.
    const std::pair<SQLVTSCValueExprPtr, const char*> refused[] = {
        {make<SQLVTSCMLOneLang>(text("nl"), column_of(QUARL_DATE)), "ml_one_lang"},
        {make<SQLVTSCMLLangOf>(text("nl"), column_of(QUARL_INTEGER)), "ml_lang_of"},
        {make<SQLVTSCMLCheckInLang>(nullptr, column_of(QUARL_RAW)), "ml_check_in_lang"},
    };
    for (const auto& [function, name] : refused) {
        RaisedError error = raised_by([&] { function->CheckTypes(); });
        EXPECT_EQ(error.state, "42T32");
        EXPECT_EQ(error.line, 6);
        EXPECT_EQ(error.message,
                  std::string("Invalid type for expression in ") + name + " function. Expected type STRING");
    }
}

// A parameter offers every bindable type, of which none is unique: it is read as a STRING, the one plain type that
// a multi-language function accepts, and the function folds away over it.
TEST_F(PlanMLFunctions, OverAParameterTheParameterBecomesAString) {
    SQLParameter any;
    SQLVTSCValueExprPtr one = make<SQLVTSCMLOneLang>(text("nl"), std::make_unique<SQLVTSCParameterRef>(&any));
    sql_cast(one, QUARL_STRING, 0);
    EXPECT_TRUE(one->IsParameterRef());
    EXPECT_EQ(any.GetType(), QUARL_STRING);

    // The check folds to a constant and the parameter leaves the tree, but it has been given its
    // type before that.
    SQLParameter other;
    SQLVTSCValueExprPtr check = make<SQLVTSCMLCheckInLang>(text("nl"), std::make_unique<SQLVTSCParameterRef>(&other));
    sql_cast(check, QUARL_INTEGER, 0);
    ASSERT_TRUE(check->IsIntegerConst());
    EXPECT_EQ(other.GetType(), QUARL_STRING);
}

TEST_F(PlanMLFunctions, TheLanguageConstantNamesAnAvailableLanguageWhenTheTreeIsMade) {
    struct Case {
        const char* code;
        int32_t number;  // -1: refused with the message
        const char* message;
    };
    // Codes match without regard to case or trailing blanks, but not by prefix: "dex" is not taken
    // for de. The message repeats the code as it was written, so ES stays in capitals.
    const Case cases[] = {
        {"NL", 1, ""},
        {"en_us", 0, ""},
        {"de   ", 2, ""},
        {"dex", -1, "Data language 'dex' is not available"},
        {"fr", -1, "Data language 'fr' is not available yet"},
        {"ES", -1, "Data language 'ES' is not available anymore"},
    };
    for (const Case& c : cases) {
        SQLVTSCValueExprPtr one = make<SQLVTSCMLOneLang>(text(c.code), column_of(QUARL_ML_STRING));
        // An empty state means that nothing was raised: a bad language passes the type check and
        // is refused when the evaluable form is made.
        EXPECT_EQ(raised_by([&] { one->CheckTypes(); }).state, "");
        if (c.number >= 0) {
            EXPECT_EQ(dynamic_cast<SQLRSSCMLOneLang&>(*one->CreateRS({})).GetLanguage(), c.number) << c.code;
            continue;
        }
        // Caught by hand because the class of the exception matters too: it must be a plain
        // SQLException and not a syntax error.
        try {
            one->CreateRS({});
            ADD_FAILURE() << c.code;
        } catch (const SQLException& error) {
            EXPECT_EQ(dynamic_cast<const SQLExSyntaxError*>(&error), nullptr);
            EXPECT_STREQ(error.GetSQLState(), "42I91");
            EXPECT_EQ(error.GetNativeError(), 318);
            EXPECT_EQ(error.GetMessage(), c.message);
        }
    }
    EXPECT_FALSE(make<SQLVTSCMLOneLang>(text("nl"), column_of(QUARL_ML_STRING))
                     ->Equals(*make<SQLVTSCMLOneLang>(text("de"), column_of(QUARL_ML_STRING))));
    EXPECT_TRUE(make<SQLVTSCMLOneLang>(text("nl"), column_of(QUARL_ML_STRING))
                    ->Equals(*make<SQLVTSCMLOneLang>(text("nl"), column_of(QUARL_ML_STRING))));
}

TEST_F(PlanMLFunctions, WithoutALanguageOperandTheCurrentLanguageIsReadOrTheFirstWhenNoneIsCurrent) {
    // The language is looked up inside CreateRS, so each call sees the language that is current at
    // that moment.
    auto language_of = [] {
        SQLVTSCValueExprPtr one = make<SQLVTSCMLOneLang>(nullptr, column_of(QUARL_ML_STRING));
        return dynamic_cast<SQLRSSCMLOneLang&>(*one->CreateRS({})).GetLanguage();
    };
    al_set_current_lang(2);
    EXPECT_EQ(language_of(), 2);
    // Reading the table again leaves no current language, shown as -1, and the function then falls
    // back to number 0.
    al_read_data_langs("");
    ASSERT_EQ(al_current_lang(), -1);
    EXPECT_EQ(language_of(), 0);
}

TEST_F(PlanMLFunctions, AMultiLanguageColumnIsReadInTheStatementLanguage) {
    Scopes s;
    // Without flags the column comes back wrapped in a function that picks one language, so its
    // type is STRING and no longer QUARL_ML_STRING.
    SQLVTSCValueExprPtr selected = identifier("m", 4);
    s.Resolve(selected);
    EXPECT_EQ(s.data.language_used, 1);
    EXPECT_EQ(selected->lineNumber, 4);
    EXPECT_EQ(selected->GetTypeFlags().Get(), static_cast<uint32_t>(QUARL_STRING));
    // Set after the resolution and before CreateRS: the tree refers to the statement's parameter
    // and does not fix a language when names are resolved.
    s.data.GetLanguageParameter().GetValueStore().SetInteger(2);
    auto evaluable = selected->CreateRS({});
    auto& one = dynamic_cast<SQLRSSCMLOneLang&>(*evaluable);
    EXPECT_EQ(one.GetLanguage(), 2);

    // The function's own argument is not wrapped again.
    SQLVTSCValueExprPtr explicit_one = make<SQLVTSCMLOneLang>(text("de"), identifier("m", 5));
    s.Resolve(explicit_one);
    EXPECT_EQ(dump_of(*explicit_one), "MLOneLang(StringConst(de),ColumnRef(0,2))");

    // A second Scopes is needed because `language_used` is already 1 in the first and would hide
    // an unwanted change.
    Scopes plain;
    SQLVTSCValueExprPtr as_is = identifier("m", 4);
    plain.Resolve(as_is, kMapMLStringAsIs);
    EXPECT_TRUE(as_is->IsColumnRef());
    EXPECT_EQ(plain.data.language_used, 0);
}

}  // namespace
}  // namespace tarv::test
