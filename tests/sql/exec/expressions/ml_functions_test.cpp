/*
 * Tests the functions that work on multilingual strings: one picks the text for a language index,
 * one gives the language code of that text, and one checks whether it is in the language asked
 * for. The tests put an array, a plain string or an ML string into the only column of the row and
 * evaluate a function over it. They also cover equality, the trace, the described result and the
 * stop on a value of another type.
 */
#include "sql/exec/expressions/ml_functions.h"

#include <gtest/gtest.h>

#include <tuple>

#include "env/texts/data_languages.h"
#include "expression_fixture.h"
#include "sql/support/sql_settings.h"

namespace tarv::test {
namespace {

// Loads a table of three languages before each test, in which nl has index 1, and keeps the
// function under test alive between evaluation and check.
class MLFunctions : public testing::Test {
protected:
    void SetUp() override { al_read_data_langs("en_US:b\nnl:a\nde:a\n"); }

    // The returned reference belongs to function_, which the next call replaces. A test must
    // therefore finish with one result before it calls evaluate again.
    template <class Function>
    const SQLValueStore& evaluate(int32_t language) {
        function_ = std::make_unique<Function>(language);
        function_->AddArgument(row_.column(0, QUARL_ML_STRING));
        return row_.evaluate(*function_);
    }

    // Members are destroyed in reverse order, so the function goes before the row whose column it
    // refers to; keep this order.
    InputRow row_{1};
    std::unique_ptr<SQLRSSCMLFunction> function_;
};

TEST_F(MLFunctions, TakeTheLanguagesValueOfAnArray) {
    // The language index selects the array element: index 1 takes element 1. That element has a
    // blank language code and so counts as being in the language asked for, which is why its code
    // comes out as nl, padded to five characters.
    row_[0].SetArray(3);
    row_[0].GetElement(0).SetString("house");
    row_[0].GetElement(1).SetMLString("     ", "huis", 4);
    row_[0].GetElement(2).SetMLString("en_US", "house", 5);
    row_[0].GetElement(2).SetNull();
    EXPECT_EQ(evaluate<SQLRSSCMLOneLang>(0).GetBytes(), "house");
    const SQLValueStore& dutch = evaluate<SQLRSSCMLOneLang>(1);
    EXPECT_EQ(dutch.GetType(), QUARL_STRING);
    EXPECT_EQ(dutch.GetBytes(), "huis");
    EXPECT_TRUE(evaluate<SQLRSSCMLOneLang>(2).IsNullValue());
    EXPECT_EQ(evaluate<SQLRSSCMLLangOf>(1).GetBytes(), "nl   ");
    EXPECT_EQ(evaluate<SQLRSSCMLCheckInLang>(1).GetInteger(), 1);
    EXPECT_EQ(evaluate<SQLRSSCMLCheckInLang>(0).GetInteger(), 0);
    EXPECT_TRUE(evaluate<SQLRSSCMLLangOf>(2).IsNullValue());
}

TEST_F(MLFunctions, TellTheLanguageOfAPlainOrMLString) {
    row_[0].SetString("plain");
    EXPECT_EQ(evaluate<SQLRSSCMLOneLang>(1).GetBytes(), "plain");
    EXPECT_EQ(evaluate<SQLRSSCMLLangOf>(1).GetBytes(), "und  ");
    // A plain string has no language, so it never counts as being in language 1, although its text
    // is still returned.
    EXPECT_EQ(evaluate<SQLRSSCMLCheckInLang>(1).GetInteger(), 0);

    row_[0].SetMLString("de   ", "Haus", 4);
    EXPECT_EQ(evaluate<SQLRSSCMLOneLang>(1).GetBytes(), "Haus");
    EXPECT_EQ(evaluate<SQLRSSCMLLangOf>(1).GetBytes(), "de   ");
    EXPECT_EQ(evaluate<SQLRSSCMLCheckInLang>(1).GetInteger(), 0);

    row_[0].SetMLString("     ", "x", 1);
    EXPECT_EQ(evaluate<SQLRSSCMLLangOf>(63).GetBytes(), "und  ");
    // Index 9 is not in the table, so a blank code is replaced by the error text, cut to the five
    // characters of a language code.
    EXPECT_EQ(evaluate<SQLRSSCMLLangOf>(9).GetBytes(), "<erro");
    EXPECT_EQ(evaluate<SQLRSSCMLCheckInLang>(9).GetInteger(), 1);
}

TEST_F(MLFunctions, EqualityAndTraceNameTheLanguage) {
    SQLRSSCMLOneLang first(1), second(1), other(2);
    for (SQLRSSCMLOneLang* function : {&first, &second, &other}) {
        function->AddArgument(row_.column(0, QUARL_ML_STRING));
    }
    EXPECT_TRUE(first.Equals(second));
    EXPECT_FALSE(first.Equals(other));
    EXPECT_TRUE(first.IsMLOneLang());
    EXPECT_TRUE(first.Equals(*first.Clone(nullptr)));
    SQLRSSCMLLangOf lang_of(1);
    lang_of.AddArgument(row_.column(0, QUARL_ML_STRING));
    // Language and argument agree here, so only the class of the function makes the difference.
    EXPECT_FALSE(first.Equals(lang_of));
    EXPECT_EQ(lang_of.GetColumnDescriptor().length, 5);

    SQLRSSCMLCheckInLang erroneous(9);
    erroneous.AddArgument(row_.column(0, QUARL_ML_STRING));
    set_sql_trace(0x4);
    testing::internal::CaptureStderr();
    erroneous.Print();
    std::string written = testing::internal::GetCapturedStderr();
    set_sql_trace(0);
    EXPECT_EQ(written, "MLCheckInLang(9(<erroneous language index>),ColumnRef(0,0))");
}

// A value that is neither a STRING nor an ML STRING is a broken plan: each function stops naming itself and the type.
TEST_F(MLFunctions, StopOnAValueOfAnotherType) {
    // In this style the child process starts the test binary anew and runs this test from its
    // beginning, so the row is filled there too. What evaluate assigns in the child does not reach
    // the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    row_[0].SetInteger(5);
    EXPECT_DEATH(evaluate<SQLRSSCMLOneLang>(1), "Unexpected type .* in SQLRSSCMLOneLang::Evaluate\\(\\)");
    EXPECT_DEATH(evaluate<SQLRSSCMLLangOf>(1), "Unexpected type .* in SQLRSSCMLLangOf::Evaluate\\(\\)");
    EXPECT_DEATH(evaluate<SQLRSSCMLCheckInLang>(1), "Unexpected type .* in SQLRSSCMLCheckInLang::Evaluate\\(\\)");
}

// One language's text keeps the argument's length, multibyte flag, nullability and length kind; the code and the
// check have their own length and kind, and only the argument's nullability.
TEST_F(MLFunctions, DescribeTheirResultsFromTheArgument) {
    // The rvalue reference to the base class lets one lambda take a temporary of each function
    // class. The column is named t, and the expected empty names show that the argument's name is
    // not passed on.
    const auto described = [](SQLRSSCMLFunction&& function) {
        function.AddArgument(std::make_unique<SQLRSSCColumnRef>(
            0, 0, ColumnDescriptor("t", QUARL_ML_STRING, 30, true, 2, kColumnNotNullable, 1)));
        const ColumnDescriptor d = function.GetColumnDescriptor();
        return std::make_tuple(d.type, d.length, d.depth, d.multibyte, d.nullable, d.length_kind, d.name);
    };
    EXPECT_EQ(described(SQLRSSCMLOneLang(1)),
              std::make_tuple(QUARL_STRING, 30, 1, true, int8_t{kColumnNotNullable}, int8_t{2}, std::string()));
    EXPECT_EQ(described(SQLRSSCMLLangOf(1)),
              std::make_tuple(QUARL_STRING, 5, 1, false, int8_t{kColumnNotNullable}, int8_t{1}, std::string()));
    EXPECT_EQ(described(SQLRSSCMLCheckInLang(1)),
              std::make_tuple(QUARL_INTEGER, 0, 1, false, int8_t{kColumnNotNullable}, int8_t{1}, std::string()));
}

}  // namespace
}  // namespace tarv::test
