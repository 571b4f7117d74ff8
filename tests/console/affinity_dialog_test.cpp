#include "console/affinity_dialog.h"

#include <gmock/gmock.h>

#include <map>

#include "env/settings/registry.h"
#include "support/failing_system_calls.h"
#include "support/shared_memory_server.h"

namespace tarv::console {
namespace {

/// The list of a drawn dialog, as far as the affinity dialog uses it.
class ListWindow final : public PageWindow {
public:
    std::vector<std::string> rows;
    std::map<int32_t, int32_t> images;
    int32_t selected = -1;
    std::optional<int32_t> ended;
    std::vector<std::string> boxes;

    std::string text(int32_t) const override { return {}; }
    void set_text(int32_t, std::string_view) override {}
    void set_limit(int32_t, int32_t) override {}
    bool checked(int32_t) const override { return false; }
    void set_checked(int32_t, bool) override {}
    bool enabled(int32_t) const override { return true; }
    void enable(int32_t, bool) override {}
    void show(int32_t, bool) override {}
    void set_focus(int32_t) override {}
    void select_text(int32_t) override {}
    void set_range(int32_t, int32_t, int32_t) override {}
    void set_tab_stops(int32_t, std::span<const int32_t>) override {}
    void set_scroll_width(int32_t, int32_t) override {}
    void set_columns(int32_t, std::span<const ListColumn>) override {}
    void clear_items(int32_t) override { rows.clear(); }
    int32_t add_item(int32_t, std::span<const std::string> cells) override {
        rows.push_back(cells.front());
        return static_cast<int32_t>(rows.size()) - 1;
    }
    void remove_item(int32_t, int32_t) override {}
    int32_t item_count(int32_t) const override { return static_cast<int32_t>(rows.size()); }
    std::string item_text(int32_t, int32_t row, int32_t) const override { return rows.at(row); }
    void set_item_text(int32_t, int32_t, int32_t, std::string_view) override {}
    int32_t selection(int32_t) const override { return selected; }
    void set_selection(int32_t, int32_t row) override { selected = row; }
    void reserve_items(int32_t, int32_t) override {}
    void set_item_image(int32_t, int32_t row, int32_t image) override { images[row] = image; }
    void changed() override {}
    void unchanged() override {}
    intptr_t query_siblings(intptr_t, void*) override { return 0; }
    BoxAnswer message_box(std::string_view text, std::string_view, BoxStyle) override {
        boxes.emplace_back(text);
        return BoxAnswer::ok;
    }
    int32_t run_dialog(Page&) override { return 0; }
    void end_dialog(int32_t result) override { ended = result; }

    std::string marks() const {
        std::string text;
        for (const auto& [row, image] : images) text += std::to_string(image);
        return text;
    }
};

constexpr const char* kProgram = "/opt/tarv/bin/ntvekta";

class Affinity : public testing::Test {
protected:
    Affinity() { tarv::test::register_environment(environment); }

    void click(AffinityDialog& dialog, int32_t row) {
        window.selected = row;
        dialog.on_control(AffinityDialog::kList, ControlEvent::clicked);
    }

    tarv::test::Environment environment;
    ListWindow window;
};

TEST_F(Affinity, ShowsTheStoredMaskAndStoresWhatWasClicked) {
    ASSERT_TRUE(reg_set_process_affinity(kProgram, 0b101));
    AffinityDialog dialog(kProgram, 4);
    EXPECT_EQ(dialog.dialog().caption, "Change Affinity Mask");
    dialog.on_init(window);
    EXPECT_THAT(window.rows, testing::ElementsAre("CPU0", "CPU1", "CPU2", "CPU3"));
    EXPECT_EQ(window.marks(), "1010");
    click(dialog, 1);
    click(dialog, 0);
    click(dialog, -1);
    EXPECT_EQ(window.marks(), "0110");
    dialog.on_control(AffinityDialog::kCancel, ControlEvent::clicked);
    EXPECT_EQ(window.ended, 0);
    EXPECT_EQ(reg_get_process_affinity(kProgram), 0b101u) << "cancel stores nothing";
    dialog.on_control(AffinityDialog::kOk, ControlEvent::clicked);
    EXPECT_EQ(reg_get_process_affinity(kProgram), 0b110u);
}

// What is stored is what the rows show: a stored bit of a processor beyond them goes.
TEST_F(Affinity, StoresOnlyTheProcessorsItShows) {
    ASSERT_TRUE(reg_set_process_affinity(kProgram, 0b10001));
    AffinityDialog dialog(kProgram, 2);
    dialog.on_init(window);
    EXPECT_EQ(window.marks(), "10");
    dialog.on_control(AffinityDialog::kOk, ControlEvent::clicked);
    EXPECT_EQ(reg_get_process_affinity(kProgram), 0b1u);
    ASSERT_TRUE(reg_set_process_affinity(kProgram, 0b100));
    dialog.on_init(window);
    EXPECT_EQ(window.marks(), "00");
    dialog.on_control(AffinityDialog::kOk, ControlEvent::clicked);
    EXPECT_EQ(reg_get_process_affinity(kProgram), std::nullopt) << "none shown: the program's own value goes";

    AffinityDialog unchanged(kProgram, 2);
    unchanged.on_init(window);
    window.ended.reset();
    unchanged.on_control(AffinityDialog::kOk, ControlEvent::clicked);
    EXPECT_EQ(window.ended, 0);
    EXPECT_TRUE(window.boxes.empty()) << "no value, none to remove";
    EXPECT_EQ(reg_get_process_affinity(kProgram), std::nullopt);
}

TEST_F(Affinity, ClearedRemovesTheProgramsOwnMaskAndShowsAtMost64) {
    ASSERT_TRUE(reg_set_process_affinity(kProgram, 0b1));
    AffinityDialog dialog(kProgram, 80);
    dialog.on_init(window);
    EXPECT_EQ(window.rows.size(), 64u);
    click(dialog, 0);
    dialog.on_control(AffinityDialog::kOk, ControlEvent::clicked);
    EXPECT_EQ(window.ended, 0);
    EXPECT_EQ(reg_get_process_affinity(kProgram), std::nullopt);
    EXPECT_TRUE(window.boxes.empty());
}

TEST_F(Affinity, ReportsAMaskThatCannotBeStoredAndStaysOpen) {
    AffinityDialog dialog(kProgram, 2);
    dialog.on_init(window);
    click(dialog, 1);
    int reported = 0;
    for (int failing = 1;; ++failing) {
        window.ended.reset();
        window.boxes.clear();
        bool failed = false;
        {
            const tarv::test::FailingSystemCalls calls(failing);
            dialog.on_control(AffinityDialog::kOk, ControlEvent::clicked);
            failed = calls.failed();
        }
        if (!failed) break;
        // Either the mask went somewhere and the dialog ended, or the failure was shown and it stays open.
        EXPECT_EQ(window.boxes.size(), window.ended ? 0u : 1u) << "call " << failing;
        reported += !window.ended;
    }
    EXPECT_GT(reported, 0);
    EXPECT_EQ(window.ended, 0);
    EXPECT_EQ(reg_get_process_affinity(kProgram), 0b10u);
}

}  // namespace
}  // namespace tarv::console
