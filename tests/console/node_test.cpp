#include "console/node.h"

#include <gmock/gmock.h>

#include <map>

#include "console/environment_node.h"
#include "console/info_node.h"
#include "console/snap_in.h"
#include "env/settings/registry.h"
#include "recording_console.h"
#include "support/environment.h"

namespace tarv::console {
namespace {

using namespace std::string_literals;

std::string utf16(std::string_view text) {
    std::string bytes;
    for (const char c : text) bytes += std::string{c, '\0'};
    return bytes + "\0\0"s;
}

TEST(Nodes, DescribeThemselvesInTheClipboardFormats) {
    const tarv::test::Environment environment;
    const EnvironmentNode node(nullptr, "shop", 2, 0);
    const std::optional<std::string> text = node.fill_data(ClipboardFormat::node_type_text);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), 74u);
    EXPECT_EQ(*text, utf16("463090F0-DF8F-11D1-8112-00805FF98CCF"));
    EXPECT_EQ(node.fill_data(ClipboardFormat::display_name), utf16("QRV environment"));
    EXPECT_EQ(node.fill_data(ClipboardFormat::node_type)->substr(0, 4), "\xF0\x90\x30\x46"s);
    EXPECT_EQ(node.fill_data(ClipboardFormat::snapin_class_id)->size(), 16u);
    EXPECT_EQ(node.fill_data(ClipboardFormat::object_data), std::nullopt);
    EXPECT_EQ(node.menu_id(), 0) << "without services no menu";
    EXPECT_EQ(node.toolbar_id(), 0);
    EXPECT_EQ(clipboard_format_name(ClipboardFormat::multi_select), "CCF_MMC_MULTISELECT_DATAOBJECT");
}

TEST(Nodes, MakeTheirEnvironmentTheCurrentOneInItsView) {
    const tarv::test::Environment environment;
    const EnvironmentNode node(nullptr, "shop32", 4, 0);
    EXPECT_EQ(reg_current_env_name(), "shop32");
    EXPECT_EQ(reg_current_env_view(), 4);
    const EnvironmentNode other(nullptr, "shop", 2, 0);
    EXPECT_EQ(reg_current_env_view(), 2);
    node.make_current();
    EXPECT_EQ(reg_current_env_name(), "shop32");
    EXPECT_EQ(reg_current_env_view(), 4);
}

TEST(Nodes, ShowTheirNameInTheFirstColumnAlone) {
    InfoNode row(nullptr, "Name of Current QRV", "shop", std::nullopt);
    EXPECT_EQ(row.column_text(0), "Name of Current QRV");
    EXPECT_EQ(row.column_text(1), "shop");
    EXPECT_EQ(row.column_text(2), std::nullopt);
    EXPECT_EQ(row.column_text(3), std::nullopt);
    EXPECT_FALSE(row.is_scope_item());
    row.update(nullptr, std::nullopt, std::nullopt, "details");
    EXPECT_EQ(row.column_text(2), "details");
}

/// A node of the base's handlers, which notes the calls of those that a class overrides most.
class Probe final : public Node {
public:
    Probe() : Node(nullptr) { init_scope_node(*this, image::kComputer, image::kComputerOpen, 0); }
    std::string_view type_name() const override { return "probe"; }
    Guid node_type() const override { return {}; }
    void on_listpad(TarvManComponent*, Header* header, ResultData* data) override {
        calls.push_back(header && data ? "listpad" : "listpad without its panes");
    }
    Result on_select(TarvManSnapIn& snap_in, TarvManComponent* view, Verbs* verbs, bool scope, bool select) override {
        calls.push_back(std::string(select ? "select" : "deselect") + (scope ? " scope" : ""));
        return Node::on_select(snap_in, view, verbs, scope, select);
    }
    int32_t toolbar_id() const override { return toolbar; }
    /// Every button may be used, and the first is checked.
    bool update_toolbar_button(TarvManSnapIn&, int32_t command, ButtonState state) override {
        return state == ButtonState::enabled || (state == ButtonState::checked && command == first_button);
    }
    Result process_command(int32_t command, bool&, TarvManSnapIn&, ItemType) override {
        calls.push_back("command " + std::to_string(command));
        return Result::ok;
    }

    std::vector<std::string> calls;
    int32_t toolbar = 0;
    int32_t first_button = 0;
};

/// A view's tool bars, with each button's states.
class Bars final : public ControlBar, public Toolbar {
public:
    Result create_toolbar(std::shared_ptr<Toolbar>& out) override {
        ++made;
        out = std::shared_ptr<Toolbar>(this, [](Toolbar*) {});
        return Result::ok;
    }
    Result attach(Toolbar&) override {
        ++attached;
        return Result::ok;
    }
    Result detach(Toolbar&) override { return Result::ok; }
    Result add_images(int32_t count, const ImageStrip& strip) override {
        images = count;
        mask = strip.mask_colour;
        return Result::ok;
    }
    Result add_buttons(std::span<const ToolbarButton> added) override {
        buttons.insert(buttons.end(), added.begin(), added.end());
        return Result::ok;
    }
    Result set_button_state(int32_t command, ButtonState state, bool on) override {
        states[{command, state}] = on;
        return Result::ok;
    }
    Result button_state(int32_t command, ButtonState state, bool& on) override {
        on = states[{command, state}];
        return Result::ok;
    }

    int made = 0, attached = 0, images = 0;
    uint32_t mask = 0;
    std::vector<ToolbarButton> buttons;
    std::map<std::pair<int32_t, ButtonState>, bool> states;
};

class NoMenu final : public MenuSink {
public:
    Result add_item(const MenuItem&) override {
        ++added;
        return Result::ok;
    }
    int added = 0;
};

/// A snap-in over a recording console, and one view of it that the console reaches.
class NodesInAView : public testing::Test {
protected:
    NodesInAView() {
        console.snap_in = &snap_in;
        EXPECT_EQ(snap_in.initialize(console), Result::ok);
        EXPECT_EQ(view.initialize(console), Result::ok);
        console.views = {&view};
    }
    ~NodesInAView() override {
        console.views.clear();
        EXPECT_EQ(view.destroy(0), Result::ok);
        EXPECT_EQ(snap_in.destroy(), Result::ok);
    }

    const tarv::test::Environment environment;
    test::RecordingConsole console;
    TarvManSnapIn snap_in;
    TarvManComponent view{snap_in};
};

// Each notification reaches its handler, or none with E_NOTIMPL; a view's shown and selected node follow SHOW and
// SELECT whether or not a handler runs.
TEST_F(NodesInAView, TurnTheHostsNotificationsIntoTheirHandlers) {
    Probe probe;
    probe.set_display_name("probe one");

    EXPECT_EQ(probe.notify(Notification::show, 1, 0, snap_in, &view), Result::ok);
    EXPECT_EQ(view.shown_node(), &probe);
    EXPECT_EQ(probe.notify(Notification::show, 0, 0, snap_in, &view), Result::ok);
    EXPECT_EQ(view.shown_node(), nullptr) << "deselected in the view";
    EXPECT_EQ(probe.notify(Notification::list_pad, 0, 0, snap_in, &view), Result::ok);
    EXPECT_EQ(probe.notify(Notification::list_pad, 1, 0, snap_in, &view), Result::ok);
    EXPECT_EQ(probe.notify(Notification::select, 0x10001, 0, snap_in, &view), Result::ok);
    EXPECT_EQ(view.selected_node(), &probe);
    EXPECT_EQ(probe.notify(Notification::select, 0x1, 0, snap_in, &view), Result::ok);
    EXPECT_EQ(view.selected_node(), nullptr);
    EXPECT_EQ(probe.notify(Notification::click, 1, 1, snap_in, &view), Result::not_implemented);
    EXPECT_EQ(probe.notify(Notification::double_click, 0, 0, snap_in, &view), Result::no) << "the host's default";
    EXPECT_EQ(probe.notify(Notification::context_help, 0, 0, snap_in, &view), Result::no);
    const std::string name = "renamed";
    EXPECT_EQ(probe.notify(Notification::rename, 0, reinterpret_cast<intptr_t>(&name), snap_in, nullptr), Result::no);
    EXPECT_EQ(probe.display_name(), "probe one") << "a rename is refused";
    EXPECT_EQ(probe.notify(Notification::expand, 1, 4711, snap_in, nullptr), Result::ok);
    EXPECT_EQ(probe.scope_item().handle, 4711u);
    EXPECT_THAT(probe.calls, testing::ElementsAre("listpad", "listpad", "select scope", "deselect scope"));

    NoMenu menu;
    EXPECT_EQ(probe.add_menu_items(menu, ~0u, snap_in), Result::ok);
    EXPECT_EQ(menu.added, 0) << "menu number 0";
    std::string title;
    EXPECT_EQ(probe.get_taskpad_title(title), Result::ok);
    EXPECT_EQ(title, "probe one");
    EXPECT_EQ(probe.scope_item().mask, 0x7Eu);
    EXPECT_EQ(probe.result_item().mask, 0x16u);
    EXPECT_EQ(probe.result_item().column, 2);
}

// A node answers from its scope item for a request about a scope item and from its result item for a row; it is
// inserted under its parent and its images are sent again only while it has a handle, its own mask and relative item
// kept.
TEST(Nodes, AnswerFromTheirItemsAndAreInsertedUnderTheirParent) {
    const tarv::test::Environment environment;
    test::RecordingConsole console;
    Probe probe;
    probe.set_display_name("probe one");
    probe.result_item().image = 5;
    probe.result_item().index = 3;
    ScopeItem asked{.mask = scope_mask::text | scope_mask::image, .open_image = -1};
    EXPECT_EQ(probe.get_scope_pane_info(asked), Result::ok);
    EXPECT_EQ(asked.name, "probe one");
    EXPECT_EQ(asked.image, image::kComputer);
    EXPECT_EQ(asked.open_image, -1) << "not asked for";
    for (const bool scope : {true, false}) {
        ResultItem cell{.mask = result_mask::text | result_mask::image | result_mask::param | result_mask::index,
                        .scope_item = scope,
                        .index = -1,
                        .column = 1};
        EXPECT_EQ(probe.get_result_pane_info(cell), Result::ok);
        EXPECT_EQ(cell.text, std::nullopt) << "column 1";
        EXPECT_EQ(cell.image, scope ? image::kComputer : 5);
        EXPECT_EQ(cell.param, probe.cookie());
        EXPECT_EQ(cell.index, scope ? -1 : 3);
    }

    probe.refresh_scope_image(console);
    EXPECT_TRUE(console.items.empty()) << "no handle yet";
    probe.scope_item().relative = 99;
    EXPECT_EQ(probe.insert_scope_item(console, 7), Result::ok);
    ASSERT_EQ(console.items.size(), 1u);
    const ScopeHandle handle = console.items.begin()->first;
    EXPECT_EQ(console.items[handle].relative, 7u);
    EXPECT_EQ(probe.scope_item().relative, 99u);
    EXPECT_EQ(probe.scope_item().handle, handle);
    probe.scope_item().image = image::kFirstPending;
    probe.scope_item().open_image = image::kLastPending;
    probe.refresh_scope_image(console);
    EXPECT_EQ(console.items[handle].image, image::kFirstPending);
    EXPECT_EQ(console.items[handle].open_image, image::kLastPending);
    EXPECT_EQ(probe.scope_item().mask, 0x7Eu);

    EXPECT_EQ(probe.on_add_images(nullptr), Result::failed);
}

// Reselecting a node reaches only the views that show it, and only once the node has its scope item.
TEST_F(NodesInAView, AreSelectedAgainInTheViewsThatShowThemOnceTheyHaveTheirItem) {
    TarvManComponent other(snap_in);
    ASSERT_EQ(other.initialize(console), Result::ok);
    console.views = {&view, &other};
    Probe probe, elsewhere;
    view.set_shown_node(&probe);
    other.set_shown_node(&elsewhere);
    probe.update_all_views_select(console);
    EXPECT_TRUE(console.selected.empty()) << "no scope item yet";
    ASSERT_EQ(probe.insert_scope_item(console, 0), Result::ok);
    probe.update_all_views_select(console);
    EXPECT_THAT(console.selected, testing::ElementsAre(probe.scope_item().handle));
    console.views = {&view};
    EXPECT_EQ(other.destroy(0), Result::ok);
}

// A row is redrawn in the views that show its parent, and only when one of its texts changed.
TEST_F(NodesInAView, RedrawARowOnlyWhereItsParentIsShownAndOnlyWhenATextChanged) {
    Probe parent, other;
    InfoNode row(&parent, "Name of Current QRV", "shop", std::nullopt);
    ASSERT_EQ(console.insert_item(row.result_item()), Result::ok);

    view.set_shown_node(&other);
    row.update(&console, std::nullopt, "shop2", std::nullopt);
    EXPECT_TRUE(console.updated_rows.empty()) << "its parent is not shown";
    EXPECT_EQ(row.column_text(1), "shop2") << "the row changes all the same";
    view.set_shown_node(&parent);
    row.update(&console, "Name of Current QRV", "shop2", std::nullopt);
    EXPECT_TRUE(console.updated_rows.empty()) << "the same texts";
    row.update(&console, std::nullopt, std::nullopt, "details");
    EXPECT_EQ(console.updated_rows.size(), 1u) << "the third column alone";
    row.update(nullptr, std::nullopt, std::nullopt, "more");
    EXPECT_EQ(console.updated_rows.size(), 1u) << "no console: the texts alone";
    EXPECT_EQ(row.column_text(2), "more");
}

// The class's tool bar is made once a view, from its resource; selecting the node attaches it and sets each button's
// states from the node, deselecting it disables them all; a click is the node's command.
TEST_F(NodesInAView, MakeTheirToolBarOnceAndSetItsButtonsFromTheirState) {
    const ToolbarResource* resource = resources().toolbar(res::kServiceToolbar);
    ASSERT_TRUE(resource);
    Probe probe;
    probe.toolbar = res::kServiceToolbar;
    probe.first_button = resource->commands.front();
    Bars bars;
    ToolbarSet set{.bar = &bars};
    EXPECT_EQ(probe.set_controlbar(set), Result::ok);
    EXPECT_EQ(probe.set_controlbar(set), Result::ok);
    EXPECT_EQ(bars.made, 1);
    ASSERT_EQ(bars.buttons.size(), resource->commands.size());
    EXPECT_EQ(bars.images, static_cast<int32_t>(resource->commands.size()));
    EXPECT_EQ(bars.mask, 0xC0C0C0u);
    for (size_t index = 0; index < bars.buttons.size(); ++index) {
        const ToolbarButton& button = bars.buttons[index];
        EXPECT_EQ(button.command, resource->commands[index]);
        EXPECT_EQ(button.tooltip, resources().text(button.command));
        EXPECT_EQ(button.text, "");
    }

    const auto states = [&](ButtonState state) {
        std::string marks;
        for (const int32_t command : resource->commands) marks += bars.states[{command, state}] ? '1' : '0';
        return marks;
    };
    EXPECT_EQ(probe.controlbar_notify(Notification::select, 0x10000, set, snap_in, nullptr, ItemType::scope),
              Result::ok);
    EXPECT_EQ(bars.attached, 1);
    EXPECT_EQ(states(ButtonState::enabled), "11111");
    EXPECT_EQ(states(ButtonState::checked), "10000");
    EXPECT_EQ(states(ButtonState::hidden), "00000");
    EXPECT_EQ(probe.controlbar_notify(Notification::select, 0, set, snap_in, nullptr, ItemType::scope), Result::ok);
    EXPECT_EQ(bars.attached, 1) << "not attached when deselected";
    EXPECT_EQ(states(ButtonState::enabled), "00000");
    EXPECT_EQ(states(ButtonState::checked), "10000");
    EXPECT_EQ(probe.controlbar_notify(Notification::button_click, resource->commands[2], set, snap_in, nullptr,
                                      ItemType::scope),
              Result::ok);
    EXPECT_THAT(probe.calls, testing::ElementsAre("command " + std::to_string(resource->commands[2])));
    EXPECT_EQ(probe.controlbar_notify(Notification::show, 1, set, snap_in, nullptr, ItemType::scope),
              Result::unexpected);
}

}  // namespace
}  // namespace tarv::console
