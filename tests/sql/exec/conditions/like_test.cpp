/*
 * Tests LIKE in its two pattern languages, and IS NULL. The Like helper builds a condition from
 * plain strings and prepares it with a context; the tests then evaluate it and look at the truth
 * value, the exception raised or the number of times the pattern was evaluated. Further tests ask
 * for costs and for the possible truth values under nullified columns, which need no evaluation.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sql/base/exceptions.h"
#include "sql/exec/conditions/like.h"
#include "sql/exec/conditions/probes.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/exec/prepare_info.h"
#include "sql/support/rows.h"
#include "sql/wire/parameter.h"

namespace tarv::test {
namespace {

constexpr SQLTruthValue F = kTruthFalse;
constexpr SQLTruthValue T = kTruthTrue;
constexpr SQLTruthValue U = kTruthUnknown;
constexpr int kAnsi = 1;
constexpr int kRegexp = 0;

// A null pointer becomes an SQL NULL that still has the string type.
SQLValueExprPtr text(const char* value) {
    return std::make_unique<ProbeValue>(value ? sql_string(value) : sql_null(QUARL_STRING));
}

// A prepared LIKE condition. The escape has three forms: nullopt means that there is no escape
// operand, a null pointer inside the optional means an escape that is NULL, and a string is the
// escape itself. pattern_probe does not own the pattern; it points into the condition.
struct Like {
    Like(const char* tested, const char* pattern, int mode, std::optional<const char*> escape = std::nullopt) {
        auto p = std::make_unique<ProbeValue>(pattern ? sql_string(pattern) : sql_null(QUARL_STRING));
        pattern_probe = p.get();
        condition = std::make_unique<SQLRSSCLike>(text(tested), std::move(p), escape ? text(*escape) : nullptr, mode);
        // Preparation has to come before the first Evaluate, so it is done here for every test
        // that uses the helper.
        condition->GetValueStore(context);
    }

    // Declared before the condition, so it is destroyed after the condition that was prepared with
    // it.
    SQLPrepareContext context{0, 0};
    ProbeValue* pattern_probe;
    std::unique_ptr<SQLRSSCLike> condition;
};

// Gives the SQLSTATE of a failed evaluation, or "none" if it succeeds, whatever its truth value.
// An exception of another kind passes through and fails the test.
std::string state_of(Like& like) {
    try {
        like.condition->Evaluate();
    } catch (const SQLException& failure) {
        return failure.GetSQLState();
    }
    return "none";
}

TEST(Like, MatchesTheWholeValueInBothPatternLanguages) {
    struct Case {
        const char* tested;
        const char* pattern;
        int mode;
        std::optional<const char*> escape;
        SQLTruthValue expected;
    };
    // With the escape "!", the pattern "a!_c" means a literal underscore: it matches "a_c" but not
    // "abc". Regular expressions must cover the whole value too, so "ab" does not match "abc". A
    // NULL in any operand, the escape included, gives UNKNOWN. The last row's nullptr is such a
    // NULL escape, while {} stands for no escape at all.
    const Case cases[] = {
        {"abc", "a%", kAnsi, {}, T},    {"abc", "a_", kAnsi, {}, F},       {"abc", "a_c", kAnsi, {}, T},
        {"abc", "%b%", kAnsi, {}, T},   {"a_c", "a!_c", kAnsi, "!", T},    {"abc", "a!_c", kAnsi, "!", F},
        {"a%", "a!%", kAnsi, "!", T},   {"a!", "a!!", kAnsi, "!", T},      {"abc", "b", kRegexp, {}, F},
        {"abc", "a.c", kRegexp, {}, T}, {"abbbc", "ab*c", kRegexp, {}, T}, {"abc", "ab", kRegexp, {}, F},
        {nullptr, "a%", kAnsi, {}, U},  {"a", nullptr, kAnsi, {}, U},      {nullptr, "a.*", kRegexp, {}, U},
        {"a", "a", kAnsi, nullptr, U},
    };
    for (const Case& c : cases) {
        Like like(c.tested, c.pattern, c.mode, c.escape);
        EXPECT_EQ(like.condition->Evaluate(), c.expected)
            << (c.tested ? c.tested : "NULL") << " LIKE " << (c.pattern ? c.pattern : "NULL");
    }
}

TEST(Like, BadEscapesAndPatternsRaiseTheirStates) {
    struct Case {
        const char* pattern;
        int mode;
        std::optional<const char*> escape;
        const char* state;
    };
    // An escape must be exactly one character, so "!!" and "" both fail, even where the pattern
    // does not use them. In "a!b" the escape stands before a character that needs none, which is a
    // different state. "a[b" leaves its bracket open.
    const Case cases[] = {
        {"a%", kAnsi, "!!", "22019"},  {"a%", kAnsi, "", "22019"},    {"a!b", kAnsi, "!", "22025"},
        {"a", kRegexp, "!!", "22019"}, {"a[b", kRegexp, {}, "QP999"},
    };
    for (const Case& c : cases) {
        Like like("ab", c.pattern, c.mode, c.escape);
        EXPECT_EQ(state_of(like), c.state) << c.pattern;
        // The second evaluation must fail the same way: a failed compilation may not leave behind
        // a pattern that the next call would take for finished.
        EXPECT_EQ(state_of(like), c.state) << c.pattern << ", again";
    }
    // A program longer than the work area is the general failure; one that fits compiles.
    const std::string too_long(9000, 'a');
    Like long_pattern(too_long.c_str(), too_long.c_str(), kAnsi);
    EXPECT_EQ(state_of(long_pattern), "QP999");
    const std::string fits(4000, 'a');
    Like fitting(fits.c_str(), fits.c_str(), kAnsi);
    EXPECT_EQ(state_of(fitting), "none");
}

TEST(Like, EachFailureCarriesItsDatabaseErrorAndText) {
    struct Case {
        const char* pattern;
        int mode;
        std::optional<const char*> escape;
        int32_t native;
        const char* message;
    };
    const Case cases[] = {
        {"a%", kAnsi, "!!", 319, "SQL: Invalid escape character"},
        {"a!b", kAnsi, "!", 325, "SQL: Invalid escape sequence"},
        {"a[b", kRegexp, {}, 215, "Illegal state"},
    };
    for (const Case& c : cases) {
        Like like("ab", c.pattern, c.mode, c.escape);
        try {
            like.condition->Evaluate();
            // Without this line, a pattern that raises nothing would pass the test unnoticed.
            ADD_FAILURE() << c.pattern << " matched";
        } catch (const SQLExQDMError& failure) {
            EXPECT_EQ(failure.GetNativeError(), c.native) << c.pattern;
            EXPECT_EQ(failure.GetMessage(), c.message) << c.pattern;
        }
    }
}

TEST(Like, AConstantPatternIsCompiledOnceAndNothingForANullValue) {
    Like like(nullptr, "a%", kAnsi);
    EXPECT_EQ(like.condition->Evaluate(), U);
    // A NULL value settles the answer, so the pattern is not even evaluated.
    EXPECT_EQ(like.pattern_probe->evaluations, 0);

    Like constant("abc", "a%", kAnsi);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(constant.condition->Evaluate(), T);
    // Three evaluations of the condition read the pattern once; the later ones reuse what was
    // compiled.
    EXPECT_EQ(constant.pattern_probe->evaluations, 1);
}

TEST(Like, APatternFromAParameterIsCompiledAtEveryEvaluation) {
    SQLParameter pattern;
    pattern.SetType(QUARL_STRING, 10, 1);
    SQLPrepareContext context(0, 0);
    // The reference keeps a pointer to the parameter, so the assignments below reach the condition
    // without preparing it again.
    SQLRSSCLike like(text("abc"), std::make_unique<SQLRSSCParameterRef>(&pattern), nullptr, kAnsi);
    like.GetValueStore(context);
    const std::pair<const char*, SQLTruthValue> cases[] = {{"a%", T}, {"b%", F}, {"%c", T}, {"a!b", F}};
    // `text` names the pattern here and hides the helper function of that name. No escape operand
    // is given, so the "!" in "a!b" is an ordinary character.
    for (const auto& [text, expected] : cases) {
        SQLParameter::AssignChecked3(pattern, text, static_cast<int32_t>(std::strlen(text)));
        EXPECT_EQ(like.Evaluate(), expected) << text;
    }
    pattern.SetNull();
    EXPECT_EQ(like.Evaluate(), U);
}

TEST(Like, PatternMatchesCostMoreThanTheirOperands) {
    Like like("a", "a", kAnsi, "!");
    double major = 0, minor = 0;
    like.condition->GetCost(major, minor);
    EXPECT_DOUBLE_EQ(major, 0);
    // The three operands cost 1 each, so 250 of the 253 comes on top of their sum.
    EXPECT_DOUBLE_EQ(minor, 253);
}

TEST(Like, NullifiedOperandsNarrowTheTruthValues) {
    const SQLColumnRanges ranges{{0, 0}};
    // Both values are the non-null string "a"; the answer must follow from the nullability that
    // the probes report, not from the values.
    const auto answer = [&](int32_t tested, int32_t pattern) {
        SQLRSSCLike like(std::make_unique<ProbeValue>(sql_string("a"), tested),
                         std::make_unique<ProbeValue>(sql_string("a"), pattern), nullptr, kAnsi);
        return like.GetNullifiedBehaviour(0, ranges);
    };
    EXPECT_EQ(answer(kCertainlyNull, kNeverNull), U);
    EXPECT_EQ(answer(kNeverNull, kCertainlyNull), U);
    EXPECT_EQ(answer(kNeverNull, kNeverNull), F | T);
    EXPECT_EQ(answer(kMaybeNull, kNeverNull), kTruthSetAll);
}

TEST(IsNull, IsTrueOrFalseAndNeverUnknown) {
    SQLPrepareContext context(0, 0);
    SQLRSSCIsNull null(text(nullptr));
    null.GetValueStore(context);
    EXPECT_EQ(null.Evaluate(), T);
    SQLRSSCIsNull zero(std::make_unique<ProbeValue>(sql_integer(0)));
    zero.GetValueStore(context);
    EXPECT_EQ(zero.Evaluate(), F);

    // IS NULL is FALSE for an array as a whole, even after SetNull on both the array and its first
    // element.
    SQLValueStore array;
    array.SetArray(2);
    array.GetElement(0).SetNull();
    array.SetNull();
    SQLRSSCIsNull whole_array(std::make_unique<ProbeValue>(array));
    whole_array.GetValueStore(context);
    EXPECT_EQ(whole_array.Evaluate(), F);

    const SQLColumnRanges ranges{{0, 0}};
    // Nullability maps directly to the answer: certain NULL leaves TRUE, never NULL leaves FALSE,
    // and in doubt both remain, but never UNKNOWN.
    const std::pair<int32_t, SQLTruthSet> cases[] = {{kCertainlyNull, T}, {kNeverNull, F}, {kMaybeNull, F | T}};
    for (const auto& [nullability, set] : cases) {
        SQLRSSCIsNull test(std::make_unique<ProbeValue>(sql_integer(0), nullability));
        EXPECT_EQ(test.GetNullifiedBehaviour(0, ranges), set);
    }
}

}  // namespace
}  // namespace tarv::test
