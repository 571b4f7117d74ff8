#include "console/dialog.h"

#include <gmock/gmock.h>

#include <vector>

namespace tarv::console {
namespace {

std::vector<int32_t> ids(std::span<const Control> controls) {
    std::vector<int32_t> found;
    for (const Control& control : controls) found.push_back(control.id);
    return found;
}

// Two marked groups, a run of buttons after a label that starts one of its own, and a button alone.
TEST(Dialogs, ARadioButtonsGroupRunsFromItsMarkToTheNext) {
    using enum ControlKind;
    constexpr Control kControls[] = {
        {.kind = radio_button, .id = 1, .style = control_style::group},
        {.kind = radio_button, .id = 2},
        {.kind = radio_button, .id = 3, .style = control_style::group},
        {.kind = radio_button, .id = 4},
        {.kind = label, .id = 5},
        {.kind = radio_button, .id = 6},
        {.kind = radio_button, .id = 7},
        {.kind = edit, .id = 8},
        {.kind = radio_button, .id = 9},
    };
    const Dialog dialog{.id = 100, .controls = kControls};
    using testing::ElementsAre;
    EXPECT_THAT(ids(dialog.radio_group(1)), ElementsAre(1, 2));
    EXPECT_THAT(ids(dialog.radio_group(2)), ElementsAre(1, 2));
    EXPECT_THAT(ids(dialog.radio_group(4)), ElementsAre(3, 4));
    EXPECT_THAT(ids(dialog.radio_group(7)), ElementsAre(6, 7));
    EXPECT_THAT(ids(dialog.radio_group(9)), ElementsAre(9));
    EXPECT_TRUE(dialog.radio_group(5).empty()) << "no radio button";
    EXPECT_TRUE(dialog.radio_group(42).empty()) << "no control";
}

}  // namespace
}  // namespace tarv::console
