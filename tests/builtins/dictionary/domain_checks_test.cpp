// The value checks that check.domain and check.all.domain share, at the edges of their domains.
#include <gmock/gmock.h>

#include <cmath>
#include <limits>

#include "builtins/dictionary/domain_checks.h"
#include "env/users/user_record.h"
#include "expr/expression.h"

namespace tarv::builtins {
namespace {

TEST(DomainChecks, ADoubleIsBoundedOnlyAboveByItsDigits) {
    const struct {
        int32_t digits;
        double value;
        bool mandatory;
        bool valid;
    } cases[] = {
        {2, 100.0, false, false},  {2, 99.99, false, true},
        {2, -1000.0, false, true}, {15, 1e15, false, false},
        {16, 1e20, false, true},   {2, 0.0, false, true},
        {2, 0.0, true, false},     {2, std::numeric_limits<double>::quiet_NaN(), true, true},
    };
    for (const auto& each : cases)
        EXPECT_EQ(domain_check_double(yy_expr(), each.mandatory, each.digits, each.value), each.valid)
            << each.digits << " " << each.value;
}

TEST(DomainChecks, ARangeDecidesWholeNumbersAndTexts) {
    const yy_expr below_ten = yy_compile("$$ < 10");
    ASSERT_TRUE(below_ten);
    EXPECT_TRUE(domain_check_long(below_ten, false, 9));
    EXPECT_FALSE(domain_check_long(below_ten, false, 10));
    EXPECT_TRUE(domain_check_long(below_ten, false, 0));
    // Zero satisfies the range, as the call before shows, so this refusal comes from the mandatory
    // flag alone.
    EXPECT_FALSE(domain_check_long(below_ten, true, 0));
    yy_free(below_ten);
    const yy_expr is_ab = yy_compile("$$ = \"ab\"");
    ASSERT_TRUE(is_ab);
    // Leading blanks are skipped before the range sees the text.
    EXPECT_TRUE(domain_check_text(is_ab, "", "", false, "  ab"));
    // The text starts with "ab" and still fails: the comparison covers the whole text, not a
    // prefix.
    EXPECT_FALSE(domain_check_text(is_ab, "", "", false, "abc"));
    yy_free(is_ab);
}

// A text of blanks counts as empty, so it fails only when mandatory. Inside a text, "a b" passes
// against the legal characters "ab" although the blank is not listed, but fails once the blank is
// named as illegal.
TEST(DomainChecks, BlanksCountAgainstIllegalCharactersOnly) {
    const struct {
        std::string_view illegal, legal, value;
        bool mandatory;
        bool valid;
    } cases[] = {
        {"", "", "   ", false, true},
        {"", "", "   ", true, false},
        {"", "", "", true, false},
        {"", "ab", "a b", false, true},
        {" ", "ab", "a b", false, false},
        {"", "ab", "abc", false, false},
        {"x", "", "box", false, false},
        {"x", "", "bo", false, true},
        // A character of the internal encoding is one whole character, whichever bytes it shares with others.
        {"", "\x9b\x01\x02\x03", "\x9b\x01\x02\x03", false, true},
        {"", "\x9b\x01\x02\x04", "\x9b\x01\x02\x03", false, false},
    };
    for (const auto& each : cases)
        EXPECT_EQ(domain_check_text(yy_expr(), each.illegal, each.legal, each.mandatory, each.value), each.valid)
            << "'" << each.value << "' against '" << each.legal << "' / '" << each.illegal << "'";
}

TEST(DomainChecks, EnumerationsAndSetsInTheUsersLanguage) {
    const qpd_enum_element set_elements[] = {{"one", "One", 1}, {"four", "Four", 4}};
    const qpd_enum_element low_elements[] = {{"one", "One", 1}, {"two", "Two", 2}};
    const qpd_enum_lang set_lists[] = {{set_elements, 4, user_record().language}};
    const qpd_enum_lang low_lists[] = {{low_elements, 3, user_record().language}};
    qpd_domain set{.type = QDM_BSET};
    set.languages = set_lists;
    // A set value is a sum of element constants: 5 is 1 + 4, and both are in the list. With the
    // constants 1 and 2 further down, the 4 in it is not covered and the same value fails.
    EXPECT_TRUE(domain_check_enum(set, false, 5));
    EXPECT_TRUE(domain_check_enum(set, false, 0));
    EXPECT_FALSE(domain_check_enum(set, true, 0));
    set.languages = low_lists;
    EXPECT_FALSE(domain_check_enum(set, false, 5));
    qpd_domain enumeration{.type = QDM_ENUM};
    enumeration.languages = low_lists;
    EXPECT_TRUE(domain_check_enum(enumeration, false, 2));
    // An enumeration needs one element with exactly this constant; 3 would pass as the set 1 + 2
    // but is no element here.
    EXPECT_FALSE(domain_check_enum(enumeration, false, 3));
    // Without a list in the user's language no value passes.
    const qpd_enum_lang other_lists[] = {{low_elements, 3, static_cast<char>(user_record().language + 1)}};
    enumeration.languages = other_lists;
    EXPECT_FALSE(domain_check_enum(enumeration, false, 1));
}

}  // namespace
}  // namespace tarv::builtins
