/*
 * Drives a ConsoleWindow offscreen over a snap-in of fakes and checks both what the window shows
 * and what the snap-in is told. FakeSnapIn serves the tree and makes the FakeComponent, which
 * serves the lists, the task pad and the toolbar; RecordingPage is the sheet's one page. The three
 * write what they hear into the one vector FakeSnapIn::heard, which the tests read back. Component
 * and page hold references into the snap-in, so the window has to go before it. What is posted
 * through a notify handle arrives only when settle() runs the event loop.
 */
#include "programs/tarvcon/window/console_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <filesystem>

#include "application.h"
#include "programs/tarvcon/window/boxes.h"
#include "programs/tarvcon/window/property_sheet.h"
#include "support/paths.h"

namespace tarv::tarvcon {
namespace {

using namespace console;
using testing::ElementsAre;

// Takes a fixed number of passes over the event loop and never waits, so that an event which comes
// out of handling another gets its turn too.
void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

/// Where the pictures of the views go, to be looked at.
std::string grab_path(const std::string& name) {
    const std::string folder = test::build_path("test/output/tarvcon");
    // Saving a picture does not create folders and would only return false, which the tests do not
    // look at. A folder that is already there is no error.
    std::filesystem::create_directories(folder);
    return folder + "/" + name + ".png";
}

// A page of every kind of control, whose handlers write what they hear.
constexpr ControlColumn kColumns[] = {{"Name", 60}, {"Value", 80}};
// The ids 10 to 15 are what RecordingPage and the sheet's test address the controls by; the group
// box and the label are not addressed and have -1. Only the first radio button carries the group
// style, so 12 and 13 form one group, and checking 13 unchecks 12.
constexpr Control kControls[] = {
    {ControlKind::group_box, -1, "Options", 4, 4, 200, 80},
    {ControlKind::label, -1, "&Name:", 10, 16, 40, 10},
    {ControlKind::edit, 10, "first", 52, 14, 100, 12},
    {ControlKind::check_box, 11, "&Loud", 10, 32, 80, 10},
    {ControlKind::radio_button, 12, "One", 10, 46, 40, 10, control_style::group},
    {ControlKind::radio_button, 13, "Two", 54, 46, 40, 10},
    {ControlKind::button, 14, "&Go", 150, 60, 40, 14, control_style::disabled},
    {ControlKind::list_view, 15, "", 4, 90, 200, 60, control_style::single_select, kColumns},
};
constexpr Dialog kPage{500, "Test page", 212, 160, kControls};

// Writes to the vector even from its destructor, so the vector must outlive the page. The page
// keeps its notify handle for as long as it lives and frees it itself at the end.
class RecordingPage : public Page {
public:
    RecordingPage(std::vector<std::string>& heard, NotifyHandle handle) : heard_(heard), handle_(std::move(handle)) {}
    ~RecordingPage() override {
        heard_.push_back("destroyed");
        handle_->free();
    }

    const Dialog& dialog() const override { return kPage; }
    std::string_view title() const override { return "Page"; }
    void on_init(PageWindow& window) override {
        // Kept because the later handlers are given no window; on_control() and on_apply() rely on
        // on_init() having come first.
        window_ = &window;
        heard_.push_back("init " + window.text(10));
        // One text for each column of kColumns: the test finds "1" at row 0, column 1.
        const std::string row[] = {"a", "1"};
        window.add_item(15, row);
        window.set_checked(12, true);
    }
    void on_control(int32_t control, ControlEvent event) override {
        heard_.push_back("control " + std::to_string(control) + " " + std::to_string(static_cast<int>(event)));
        // Only the check box marks the page as changed, so the test has to click 11 before Apply
        // is enabled; the radio buttons do not call changed().
        if (control == 11) window_->changed();
    }
    bool on_set_active() override {
        heard_.push_back("active");
        return true;
    }
    bool on_kill_active() override { return true; }
    bool on_apply() override {
        heard_.push_back("apply " + window_->text(10));
        // The post is only queued here. The test finds no "posted 42" right after press_ok() and
        // finds it once settle() has run.
        handle_->post(42);
        window_->unchanged();
        return true;
    }
    void on_reset() override {}
    bool on_query_cancel() override { return true; }
    intptr_t on_query_siblings(intptr_t, void*) override { return 0; }

private:
    std::vector<std::string>& heard_;
    NotifyHandle handle_;
    PageWindow* window_ = nullptr;
};

// Two tasks, then the end. The position is the whole state, which is why copying the object is
// enough for clone().
class FakeTasks : public TaskEnumerator {
public:
    Result next(Task& task) override {
        // skip() may carry the position past 2, hence >= and not ==. At the end the task is left
        // untouched.
        if (position_ >= 2) return Result::no;
        task.text = position_ == 0 ? "Start service" : "Remove the service";
        task.help = "help";
        // The commands are 1 and 3, not the positions 0 and 1, so a test can tell whether the
        // window passes on a task's command or merely its index.
        task.command = position_ == 0 ? 1 : 3;
        ++position_;
        return Result::ok;
    }
    Result skip(int32_t count) override {
        position_ += count;
        return Result::ok;
    }
    Result reset() override {
        position_ = 0;
        return Result::ok;
    }
    Result clone(std::unique_ptr<TaskEnumerator>& out) override {
        // The copy takes the position along, so the clone goes on from where this one stands.
        out = std::make_unique<FakeTasks>(*this);
        return Result::ok;
    }

private:
    int position_ = 0;
};

// Cookies: 0 the root "Services", 1 "Alpha" (a task pad), 2 "Beta" (a list with rows).
class FakeComponent;

// Its fields are public because the tests and the FakeComponent work on them directly. `strip`
// must be set before the window opens, since initialize() reads it.
class FakeSnapIn : public SnapIn {
public:
    std::vector<std::string> heard;
    std::string strip;
    Console* console = nullptr;
    std::shared_ptr<Toolbar> toolbar;

    Result initialize(Console& given) override {
        console = &given;
        given.scope_images()->set_strip({strip}, {strip}, 0);
        return Result::ok;
    }
    Result create_component(std::unique_ptr<Component>& out) override;
    Result notify(const ItemRef* item, Notification event, intptr_t arg, intptr_t param) override {
        // A message posted through a notify handle comes without an item: `param` is the posted
        // number and `arg` the scope, so post(42) is written as "posted 42 scope 1".
        if (!item && event == Notification::property_change) {
            heard.push_back("posted " + std::to_string(param) + " scope " + std::to_string(arg));
            return Result::ok;
        }
        // `param` is the handle of the item being expanded and becomes the parent of the new ones.
        // Each such call inserts both children again, so the test's exact pair "Alpha", "Beta"
        // also shows that the root was expanded just once.
        if (item && event == Notification::expand && item->item == 0) {
            for (Cookie child : {Cookie{1}, Cookie{2}}) {
                ScopeItem scope;
                // No name is filled in although the mask has text: the names that the tests read
                // come from get_display_info(), looked up by the cookie in `param`.
                scope.mask = scope_mask::text | scope_mask::param | scope_mask::children;
                scope.relative = static_cast<ScopeHandle>(param);
                scope.param = child;
                console->name_space()->insert_item(scope);
            }
            return Result::ok;
        }
        if (item && event == Notification::rename) {
            // The new name travels as a pointer to a string inside `param`. It is copied at once,
            // and get_display_info() answers with it from then on.
            names[item->item] = *reinterpret_cast<const std::string*>(param);
            return Result::ok;
        }
        return Result::not_implemented;
    }
    Result destroy() override {
        heard.push_back("destroy");
        return Result::ok;
    }
    Result query_data_object(Cookie cookie, ItemType type, ItemRef& out) override {
        out = {cookie, type};
        return Result::ok;
    }
    Result get_display_info(ScopeItem& item) override {
        // Only the fields that the mask asks for are written. A cookie without a name gets an
        // empty one, as operator[] adds the missing entry.
        if (item.mask & scope_mask::text) item.name = names[item.param];
        // The cookie's parity picks the picture: Alpha, cookie 1, gets 1, while the root and Beta,
        // 0 and 2, get 0.
        if (item.mask & scope_mask::image) item.image = static_cast<int32_t>(item.param % 2);
        if (item.mask & scope_mask::open_image) item.open_image = 1;
        return Result::ok;
    }
    Result compare_objects(const ItemRef& a, const ItemRef& b) override {
        return a.item == b.item ? Result::ok : Result::no;
    }
    Result get_help_topic(std::string&) override { return Result::not_implemented; }
    Result get_linked_topics(std::string&) override { return Result::not_implemented; }
    Result add_menu_items(const ItemRef& item, MenuSink& menu, uint32_t&) override {
        // Beta has two commands and any other item only the grayed one, so the count of two in the
        // menu test holds for Beta alone.
        if (item.item == 2) menu.add_item({"&Start", "Starts it", 7, InsertionPoint::top, 0});
        menu.add_item({"Stop &all", "", 8, InsertionPoint::task, menu_flag::grayed});
        return Result::ok;
    }
    Result command(int32_t command, const ItemRef& item) override {
        heard.push_back("command " + std::to_string(command) + " of " + std::to_string(item.item));
        return Result::ok;
    }
    Result set_controlbar(ControlBar*) override { return Result::ok; }
    Result controlbar_notify(Notification, const ItemRef&, intptr_t) override { return Result::not_implemented; }
    Result create_property_pages(PageSink& sheet, NotifyHandle handle, const ItemRef& item) override {
        if (item.item == 0) {  // the root takes the handle and shows nothing, as the module's does
            // Kept so that a test can post through a handle that no page stands behind.
            root_handle = handle;
            return Result::ok;
        }
        return sheet.add_page(std::make_unique<RecordingPage>(heard, handle));
    }
    Result query_pages_for(const ItemRef&) override { return Result::ok; }
    Persistence* persistence() override { return nullptr; }

    std::map<Cookie, std::string> names = {{0, "Services"}, {1, "Alpha"}, {2, "Beta"}};
    NotifyHandle root_handle;
};

// Writes into the snap-in's `heard` and keeps the toolbar there, so it must not outlive the
// snap-in.
class FakeComponent : public Component {
public:
    explicit FakeComponent(FakeSnapIn& snap_in) : snap_in_(snap_in) {}

    Result initialize(Console& console) override {
        console_ = &console;
        return Result::ok;
    }
    Result notify(const ItemRef* item, Notification event, intptr_t arg, intptr_t param) override {
        if (!item) return Result::no;
        // The event is written less 0x8000, in decimal: 0x8015 becomes 21 and 0x8016 becomes 22.
        // The number after "of" is the cookie and the last one is `arg`.
        snap_in_.heard.push_back("notify " + std::to_string(static_cast<uint32_t>(event) - 0x8000) + " of " +
                                 std::to_string(item->item) + " " + std::to_string(arg));
        // Showing and hiding are the same event, told apart by `arg`; only 1 fills the pane. The
        // columns go in before the rows that need them.
        if (event == Notification::show && arg == 1 && item->item == 2) {
            console_->header()->insert_column(0, "Name", ColumnFormat::left, 120);
            console_->header()->insert_column(1, "State", ColumnFormat::left, 80);
            // Row cookies start at 100, well away from the tree's 0 to 2, so that a line in
            // `heard` tells a row from a tree item.
            for (Cookie row : {Cookie{100}, Cookie{101}}) {
                ResultItem result;
                result.mask = result_mask::text | result_mask::param;
                result.param = row;
                console_->result_data()->insert_item(result);
            }
            console_->result_data()->set_description_text("Two rows");
        }
        // The part of `arg` above the low 16 bits says whether the item was selected: 0x10001
        // gives 1, and a plain 1 gives 0, which leaves the verbs alone. Only properties is
        // switched on, so the menu test finds rename disabled.
        if (event == Notification::select && (arg >> 16) == 1) {
            Verbs* verbs = console_->verbs();
            verbs->set_state(Verb::properties, ButtonState::hidden, false);
            verbs->set_state(Verb::properties, ButtonState::enabled, true);
        }
        (void)param;
        return Result::ok;
    }
    Result destroy(Cookie) override {
        snap_in_.heard.push_back("component destroy");
        return Result::ok;
    }
    Result query_data_object(Cookie cookie, ItemType type, ItemRef& out) override {
        out = {cookie, type};
        return Result::ok;
    }
    Result get_result_view_type(Cookie cookie, std::string& view_type, int32_t& options) override {
        // What follows the '#' is the group that enum_tasks() is later asked for, so "svc" must be
        // the same in both places.
        view_type = cookie == 1 ? "res://" + console_->program_path() + "/default.htm#svc" : "";
        options = 1;
        return Result::ok;
    }
    Result get_display_info(ResultItem& item) override {
        if (item.mask & result_mask::text) {
            // Row 100 reads "row 100" in column 0 and "Running" in the other, which are the texts
            // the list test expects.
            item.text = item.column == 0 ? "row " + std::to_string(item.param) : "Running";
        }
        return Result::ok;
    }
    Result compare_objects(const ItemRef& a, const ItemRef& b) override {
        return a.item == b.item ? Result::ok : Result::no;
    }
    Result task_notify(const ItemRef& item, intptr_t arg, intptr_t) override {
        snap_in_.heard.push_back("task " + std::to_string(arg) + " of " + std::to_string(item.item));
        return Result::ok;
    }
    Result enum_tasks(const ItemRef&, std::string_view group, std::unique_ptr<TaskEnumerator>& out) override {
        if (group != "svc") return Result::not_implemented;
        out = std::make_unique<FakeTasks>();
        return Result::ok;
    }
    Result get_title(std::string_view, std::string& title) override {
        title = "Alpha tasks";
        return Result::ok;
    }
    Result get_descriptive_text(std::string_view, std::string&) override { return Result::not_implemented; }
    Result get_background(std::string_view, std::string&) override { return Result::not_implemented; }
    Result add_menu_items(const ItemRef& item, MenuSink& menu, uint32_t&) override {
        menu.add_item({"Row command", "", 9, InsertionPoint::top, 0});
        (void)item;
        return Result::ok;
    }
    Result command(int32_t command, const ItemRef& item) override {
        snap_in_.heard.push_back("row command " + std::to_string(command) + " of " + std::to_string(item.item));
        return Result::ok;
    }
    Result set_controlbar(ControlBar* bar) override {
        // A null bar means that the bar is being taken away, so the toolbar is let go.
        if (!bar) {
            snap_in_.toolbar.reset();
            return Result::ok;
        }
        bar->create_toolbar(snap_in_.toolbar);
        const ToolbarButton buttons[] = {{0, 77, static_cast<uint8_t>(ButtonState::enabled), false, "", "Start it"}};
        snap_in_.toolbar->add_images(2, {snap_in_.strip});
        snap_in_.toolbar->add_buttons(buttons);
        // Kept because controlbar_notify() is given no bar but has to attach and detach the
        // toolbar on it.
        bar_ = bar;
        return Result::ok;
    }
    Result controlbar_notify(Notification event, const ItemRef& item, intptr_t arg) override {
        if (event == Notification::select) {
            // Bit 16 tells selecting from deselecting, the same layout of `arg` that notify()
            // reads.
            const bool select = (arg >> 16) & 1;
            select ? bar_->attach(*snap_in_.toolbar) : bar_->detach(*snap_in_.toolbar);
            // Goes by the item whether it was selected or left: leaving Beta sets the button to
            // enabled, selecting Alpha sets it to disabled. The last call decides, so the
            // selection must be told after the deselection.
            snap_in_.toolbar->set_button_state(77, ButtonState::enabled, item.item == 2);
            return Result::ok;
        }
        snap_in_.heard.push_back("button " + std::to_string(arg) + " of " + std::to_string(item.item));
        return Result::ok;
    }
    Result create_property_pages(PageSink&, NotifyHandle, const ItemRef&) override { return Result::not_implemented; }
    Result query_pages_for(const ItemRef&) override { return Result::no; }
    Persistence* persistence() override { return nullptr; }

private:
    FakeSnapIn& snap_in_;
    Console* console_ = nullptr;
    ControlBar* bar_ = nullptr;
};

// Defined down here because make_unique needs the complete FakeComponent, which in turn uses the
// snap-in's fields.
Result FakeSnapIn::create_component(std::unique_ptr<Component>& out) {
    out = std::make_unique<FakeComponent>(*this);
    return Result::ok;
}

// Opens a new window over a new snap-in for each test. `window_` is declared after `snap_in_`, so
// it is also destroyed first.
class Host : public testing::Test {
protected:
    void SetUp() override {
        application();
        // The hooks are shared by the whole process, so they are put back to their defaults before
        // and after each test.
        host_hooks() = HostHooks();
        // Answers a message box at once; nobody is there to close one.
        host_hooks().answer_box = [](const ShownBox&) { return BoxAnswer::ok; };
        // The process id keeps test processes that run side by side from writing to, or removing,
        // each other's file.
        strip_ = std::filesystem::temp_directory_path() / ("strip-" + std::to_string(::getpid()) + ".png");
        // 32 by 16 pixels make room for two square pictures, the 0 and 1 that get_display_info()
        // hands out and the count of 2 given to add_images(). The blue line lies in the first.
        QImage image(32, 16, QImage::Format_RGB32);
        image.fill(QColor(255, 0, 255));
        for (int x = 2; x < 14; ++x) image.setPixel(x, 8, qRgb(0, 0, 255));
        ASSERT_TRUE(image.save(QString::fromStdString(strip_.string())));
        snap_in_.strip = strip_.string();
        window_ = std::make_unique<ConsoleWindow>(snap_in_, "/opt/tarv/bin/tarvcon");
        ASSERT_EQ(window_->open(), Result::ok);
        window_->show();
        settle();
    }
    void TearDown() override {
        // Goes first, while `heard` and the toolbar, which its component and pages still use,
        // exist.
        window_.reset();
        std::filesystem::remove(strip_);
        host_hooks() = HostHooks();
    }

    // Copies what was added after `from`, a size of `heard` taken earlier; it works because
    // nothing removes lines from the vector.
    std::vector<std::string> heard_since(size_t from) const {
        return {snap_in_.heard.begin() + static_cast<long>(from), snap_in_.heard.end()};
    }

    FakeSnapIn snap_in_;
    std::filesystem::path strip_;
    std::unique_ptr<ConsoleWindow> window_;
};

TEST_F(Host, TheRootOpensExpandedWithTheChildrenThatTheSnapInInserts) {
    const ScopeHandle root = window_->root();
    EXPECT_EQ(window_->scope_text(root), "Services");
    std::vector<std::string> names;
    for (ScopeHandle child : window_->children(root)) names.push_back(window_->scope_text(child));
    EXPECT_THAT(names, ElementsAre("Alpha", "Beta"));
    EXPECT_EQ(window_->selected(), root);
    EXPECT_EQ(window_->scope_image(window_->find_scope("Alpha")), 1);
    EXPECT_FALSE(window_->scope_tree().topLevelItem(0)->child(0)->icon(0).isNull());
    window_->grab().save(QString::fromStdString(grab_path("tree")));
}

TEST_F(Host, AListShowsTheColumnsAndTheTextsThatTheViewGives) {
    window_->select(window_->find_scope("Beta"));
    settle();
    EXPECT_EQ(window_->pane(), "list");
    EXPECT_THAT(window_->result_rows(),
                ElementsAre(ElementsAre("row 100", "Running"), ElementsAre("row 101", "Running")));
    EXPECT_EQ(window_->description(), "Two rows");
    EXPECT_EQ(window_->result_list().headerItem()->text(1), "State");
    window_->grab().save(QString::fromStdString(grab_path("list")));

    // Leaving the item hides it in the view before the next is shown.
    const size_t before = snap_in_.heard.size();
    window_->select(window_->find_scope("Alpha"));
    // Checks neither the order of the three nor what else was heard, so further notifications do
    // not break it.
    EXPECT_THAT(heard_since(before),
                testing::IsSupersetOf({"notify 21 of 2 1", "notify 22 of 2 0", "notify 22 of 1 1"}));
    EXPECT_TRUE(window_->result_rows().empty());
}

TEST_F(Host, ATaskPadShowsTheTasksAndTellsTheViewWhichWasChosen) {
    window_->select(window_->find_scope("Alpha"));
    settle();
    EXPECT_EQ(window_->pane(), "taskpad");
    EXPECT_EQ(window_->task_title(), "Alpha tasks");
    ASSERT_EQ(window_->tasks().size(), 2u);
    EXPECT_EQ(window_->tasks()[1].task.text, "Remove the service");
    window_->grab().save(QString::fromStdString(grab_path("taskpad")));
    window_->click_task(1);
    // The task at index 1 has command 3, and Alpha is cookie 1.
    EXPECT_EQ(snap_in_.heard.back(), "task 3 of 1");
}

TEST_F(Host, MenusVerbsAndToolbarsReachTheirOwners) {
    window_->select(window_->find_scope("Beta"));
    const auto items = window_->menu_items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, "&Start");
    window_->run_command(7);
    EXPECT_EQ(snap_in_.heard.back(), "command 7 of 2");

    // With a row selected the same run_command() goes to the component instead of the snap-in.
    // Index 1 is the second row, cookie 101.
    window_->select_row(1);
    window_->run_command(9);
    EXPECT_EQ(snap_in_.heard.back(), "row command 9 of 101");

    // Back from the row to Beta, since controlbar_notify() enables button 77 for cookie 2 only.
    window_->select(window_->find_scope("Beta"));
    ASSERT_EQ(window_->toolbars().size(), 1u);
    EXPECT_TRUE(window_->toolbar_button_enabled(77));
    window_->click_toolbar_button(77);
    EXPECT_EQ(snap_in_.heard.back(), "button 77 of 2");
    window_->select(window_->find_scope("Alpha"));
    EXPECT_FALSE(window_->toolbar_button_enabled(77));

    EXPECT_TRUE(window_->verb_enabled(Verb::properties));
    EXPECT_FALSE(window_->verb_enabled(Verb::rename));
    // rename() works even though the verb is not enabled; it does not go by the verb's state.
    EXPECT_TRUE(window_->rename("Gamma"));
    EXPECT_EQ(window_->scope_text(window_->selected()), "Gamma");
}

TEST_F(Host, ASheetIsDrawnFromItsResourceAndItsPostsComeBackOnTheMainThread) {
    window_->select(window_->find_scope("Beta"));
    window_->run_verb(Verb::properties);
    ASSERT_EQ(window_->sheets().size(), 1u);
    PropertySheet& sheet = *window_->sheets().front();
    RenderedDialog& page = sheet.page(0);
    EXPECT_EQ(page.text(10), "first");
    EXPECT_TRUE(page.checked(12));
    EXPECT_FALSE(page.checked(13));
    EXPECT_FALSE(page.enabled(14));
    EXPECT_EQ(page.item_text(15, 0, 1), "1");
    // Filling the list and checking a radio button in on_init() does not count as a change.
    EXPECT_FALSE(sheet.apply_enabled());
    sheet.grab().save(QString::fromStdString(grab_path("sheet")));

    page.click(13);
    EXPECT_TRUE(page.checked(13));
    EXPECT_FALSE(page.checked(12));
    page.click(11);
    EXPECT_TRUE(sheet.apply_enabled());
    page.type(10, "second");
    ASSERT_TRUE(sheet.press_ok());
    EXPECT_THAT(snap_in_.heard, testing::Contains("apply second"));
    EXPECT_THAT(snap_in_.heard, testing::Not(testing::Contains("posted 42 scope 1")));
    settle();
    EXPECT_THAT(snap_in_.heard, testing::Contains("posted 42 scope 1"));
    EXPECT_THAT(snap_in_.heard, testing::Contains("destroyed"));
}

TEST_F(Host, ASheetWithoutPagesIsNotShownAndItsHandleFailsOnceTheConsoleCloses) {
    ScopeHandle root = window_->root();
    ItemRef item{0, ItemType::scope};
    EXPECT_EQ(snap_in_.console->show_property_sheet("", item, root), Result::ok);
    EXPECT_TRUE(window_->sheets().empty());
    ASSERT_TRUE(snap_in_.root_handle);
    EXPECT_EQ(snap_in_.root_handle->post(5), Result::ok);
    settle();
    EXPECT_EQ(snap_in_.heard.back(), "posted 5 scope 1");

    // The post is accepted because the console is still open, but closing it before the event loop
    // runs drops the message. From then on post() itself fails.
    EXPECT_EQ(snap_in_.root_handle->post(6), Result::ok);
    window_->close_console();
    settle();
    EXPECT_NE(snap_in_.heard.back(), "posted 6 scope 1");
    EXPECT_NE(snap_in_.root_handle->post(7), Result::ok);
    EXPECT_THAT(snap_in_.heard, testing::IsSupersetOf({"component destroy", "destroy"}));
}

}  // namespace
}  // namespace tarv::tarvcon
