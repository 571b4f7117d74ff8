/*
 * Checks values that hold one text per language in slots of fixed width, each followed by an
 * indicator byte. The tests cover the rules for a valid value, the effect of an edit on the other
 * slots, and the move to wider slots.
 */
#include "util/multi_language.h"

#include <gtest/gtest.h>

#include <string>

namespace tarv {
namespace {

// Slots of two characters. As an indicator, '@' is language 0, 'A' language 1, and \x7f "und".
constexpr size_t kWidth = 2;

TEST(MultiLanguage, TheFirstBrokenRuleIsReported) {
    const std::pair<std::string_view, MlvStatus> cases[] = {
        {"en@nlAen@", kMlvOk},
        {"  \x7f  \x7f", kMlvOk},
        {"en@nlAnlA", kMlvFallbacksDiffer},
        {"en@nl@", kMlvTextsDiffer},
        {"en@en\xc0", kMlvFallbackNeedsCheck},
        {"en\xc0nlA", kMlvBaseNeedsCheck},
        {"  \x7fnlA", kMlvPartlyEmpty},
        {"  @  @", kMlvEmptyWithLanguage},
        {"en\x7f", kMlvTextWithoutLanguage},
        {"en@nl\x01", kMlvBadIndicator},
        {"en@nlB", kMlvBadLanguage},
    };
    // Each slot takes three bytes, so the size gives the number of languages; with two slots, B
    // would be language 2 and is out of range.
    for (const auto& [value, status] : cases)
        EXPECT_EQ(mlv_check_strict(value, kWidth, value.size() / 3), status) << value;
    EXPECT_EQ(mlv_check_loose("en\x7f", kWidth, 1), kMlvOk);
}

TEST(MultiLanguage, AnEditMarksTranslationsAndCarriesFallbacksAlong) {
    const std::string edited = "xx\x7fxx\x7fxx\x7f";
    const struct {
        std::string before;
        int slot;
        std::string after;
    } cases[] = {
        {"en@nlAen@", 0, "xx@nl\xc1xx@"},
        {"en@nlAen@", 1, "en@xxAen@"},
        {"nlAnlAnlA", 1, "xxAxxAxxA"},
        {"  \x7f  \x7f  \x7f", 2, "xxBxxBxxB"},
    };
    // The update reads the old state from the same string it writes, hence the copy of each case.
    // Editing slot 0 sets the high bit in the indicator of the translation, A becoming \xc1, while
    // a fallback takes over the new text.
    for (auto [value, slot, after] : cases) {
        mlv_update_slot(value, edited, value, slot, kWidth, 3);
        EXPECT_EQ(value, after);
        EXPECT_EQ(mlv_check_strict(value, kWidth, 3), kMlvOk);
    }
}

TEST(MultiLanguage, SlotsArePaddedToAWiderLayout) {
    std::string wide(8, '?');
    mlv_copy_slots(wide, "en@nlA", 2, true);
    EXPECT_EQ(wide, "en @nl A");
}

}  // namespace
}  // namespace tarv
