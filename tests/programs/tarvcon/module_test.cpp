// The console over the service manager's module and the services of a real environment, offscreen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPixmap>
#include <QScrollBar>
#include <QTreeWidget>
#include <filesystem>
#include <thread>

#include "application.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "programs/tarvcon/window/boxes.h"
#include "programs/tarvcon/window/console_window.h"
#include "programs/tarvcon/window/module.h"
#include "programs/tarvcon/window/property_sheet.h"
#include "support/environment.h"
#include "support/paths.h"
#include "support/programs.h"
#include "support/shared_memory_server.h"

namespace tarv::tarvcon {
namespace {

using namespace console;

std::string grab_path(const std::string& name) {
    const std::string folder = test::build_path("test/output/tarvcon");
    // The pictures of console_window_test.cpp go to the same folder, so a shared name would
    // overwrite one: the task pad is "module-taskpad" here and "taskpad" there.
    std::filesystem::create_directories(folder);
    return folder + "/" + name + ".png";
}

// Runs the window over a snap-in that comes out of a loaded library. Each of the last three
// members needs the one before it, so the order of declaration matters: members are destroyed in
// reverse, the window first and the environment last.
class Console : public testing::Test {
protected:
    Console() {
        application();
        host_hooks() = HostHooks();
        // No box waits for a user. That none came up is checked separately, through
        // host_hooks().boxes.
        host_hooks().answer_box = [](const ShownBox&) { return BoxAnswer::ok; };
        // The environment's page writes its env.sh into its bin, which must not be the build's, that all tests share.
        environment.replace_program("env.sh");
        test::register_environment(environment);
    }
    ~Console() override {
        // The window refers to the snap-in, and the snap-in was made by the module, which goes
        // only with the members after this body.
        window.reset();
        if (snap_in) snap_in.reset();
        host_hooks() = HostHooks();
    }

    /// Registers the module with the program, as an administrator does, and opens what the registry names.
    void open() {
        // Registration happens in a process of its own. The path is then read back from the
        // registry rather than reused, so the load below also tests what was written there.
        const test::ProgramResult registered =
            environment.run("tarvcon", {"--register", environment.path("shlib/tarvman.so")});
        ASSERT_EQ(registered.status, 0) << registered.errors;
        const std::optional<std::string> path = registered_module(kSnapInClass);
        ASSERT_TRUE(path);
        std::string error;
        std::optional<Module> loaded = Module::load(*path, error);
        ASSERT_TRUE(loaded) << error;
        // Moved into the fixture, as a local module would be gone at the end of open() while its
        // snap-in lives on.
        module.emplace(std::move(*loaded));
        // Only borrowed from the module; nothing here frees it.
        ClassObject* maker = nullptr;
        ASSERT_EQ(module->class_object(*parse_guid(kSnapInClass), maker), Result::ok);
        ASSERT_EQ(maker->create_snap_in(snap_in), Result::ok);
        window = std::make_unique<ConsoleWindow>(*snap_in, environment.path("bin/tarvcon"));
        ASSERT_EQ(window->open(), Result::ok);
        window->show();
        QCoreApplication::processEvents();
        for (const char* name : {"test"}) {
            const ScopeHandle found = window->find_scope(name);
            if (found) window->expand(found);
        }
        for (ScopeHandle child : window->children(window->root())) window->expand(child);
        // An item's children appear when it is expanded, so "test" may not be found by the first
        // loop, where find_scope() gives 0. It is looked up again now that the root's children are
        // open.
        if (const ScopeHandle found = window->find_scope("test")) window->expand(found);
    }

    /// Opens the item's sheet, grabs each page and returns the sheet.
    PropertySheet* sheet_of(std::string_view item, const std::string& picture) {
        window->select(window->find_scope(item));
        window->run_verb(Verb::properties);
        // A sheet that did not open is reported as null, which the callers assert on. Otherwise
        // the newest is last in the list. It stays the window's, so the pointer is good only while
        // the sheet is open.
        const auto sheets = window->sheets();
        if (sheets.empty()) return nullptr;
        PropertySheet* sheet = sheets.back();
        for (size_t page = 0; page < sheet->page_count(); ++page) {
            // A page has to be the current one to appear in the picture. The index goes into the
            // name: "environment-sheet-0", "environment-sheet-1".
            sheet->show_page(page);
            QCoreApplication::processEvents();
            sheet->grab().save(QString::fromStdString(grab_path(picture + "-" + std::to_string(page))));
        }
        sheet->show_page(0);
        return sheet;
    }

    test::Environment environment;
    std::optional<Module> module;
    std::unique_ptr<SnapIn> snap_in;
    std::unique_ptr<ConsoleWindow> window;
};

TEST_F(Console, ShowsTheComputerTheEnvironmentAndItsServicesWithTheirStatesAsIcons) {
    open();
    const ScopeHandle environment_item = window->find_scope("test");
    ASSERT_NE(environment_item, 0u);
    std::vector<std::string> services;
    for (ScopeHandle child : window->children(environment_item)) services.push_back(window->scope_text(child));
    EXPECT_THAT(services, testing::ElementsAre("Zelto Halden Shared Memory test", "Zelto Halden Job Daemon test"));
    const ScopeHandle shared_memory = window->find_scope("Zelto Halden Shared Memory test");
    EXPECT_EQ(window->scope_image(shared_memory), 13) << "not installed";
    EXPECT_EQ(window->scope_image(environment_item), 17);
    window->select(shared_memory);
    EXPECT_EQ(window->pane(), "taskpad");
    // A service that is not installed offers nothing but its installation.
    ASSERT_EQ(window->tasks().size(), 1u);
    EXPECT_EQ(window->tasks()[0].task.text, "Install this service");
    EXPECT_THAT(window->tasks()[0].task.mouse_off_image, testing::EndsWith("/html/install.gif"));
    window->grab().save(QString::fromStdString(grab_path("module-taskpad")));

    // The computer's and the environment's views: a list of their services' states, the computer's with its tasks
    // beside it; an environment of no install type has the list alone.
    const ScopeHandle computer = window->children(window->root()).at(0);
    window->select(computer);
    EXPECT_EQ(window->pane(), "listpad");
    const auto rows = window->result_rows();
    ASSERT_EQ(rows.size(), 3u) << "the login service and the environment's two, each once";
    EXPECT_EQ(rows[0][0], "Zelto Halden Logic Service");
    std::vector<std::string> computer_tasks;
    for (const ShownTask& task : window->tasks()) computer_tasks.push_back(task.task.text);
    EXPECT_THAT(computer_tasks, testing::ElementsAre("Start all services", "Stop all services"));
    window->grab().save(QString::fromStdString(grab_path("module-computer")));
    window->select(environment_item);
    EXPECT_EQ(window->pane(), "list");
    // Asks for a row of exactly two columns, with any name in the first.
    EXPECT_THAT(window->result_rows(), testing::Contains(testing::ElementsAre(testing::_, "Not installed")));
    window->grab().save(QString::fromStdString(grab_path("module-environment")));
}

TEST_F(Console, DrawsTheEnvironmentsPagesFromTheirResources) {
    open();
    PropertySheet* sheet = sheet_of("test", "environment-sheet");
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->page_count(), 2u);
    RenderedDialog& page = sheet->page(0);
    EXPECT_EQ(page.text(254), "Environment: test");
    EXPECT_TRUE(page.enabled(218));
    page.type(1000, "GREETING");
    page.type(1005, "hello");
    page.click(218);
    // Read after the click and before press_ok(), which shows that the button itself writes the
    // value and does not wait for the sheet to be applied.
    const auto registry = platform::read_registry(platform::Hive::kMachine);
    ASSERT_TRUE(registry);
    const platform::RegistryData* value = registry->find("SOFTWARE\\Tarv\\test\\Environment", "GREETING");
    ASSERT_TRUE(value);
    // std::get throws if the value was stored as another type, so this checks the type as well as
    // the text.
    EXPECT_EQ(std::get<std::string>(*value), "hello");
    EXPECT_GE(page.item_count(217), 1);

    RenderedDialog& version = sheet->page(1);
    // The program is searched for by name, as its place in the list is not fixed. The flag catches
    // a list without it, in which the loop would check nothing.
    bool lumrin = false;
    for (int32_t row = 0; row < version.item_count(214); ++row) {
        if (version.item_text(214, row, 0) != "lumrin") continue;
        lumrin = true;
        EXPECT_EQ(version.item_text(214, row, 1), "8.6.1.3");
        EXPECT_EQ(version.item_text(214, row, 2), "64-bit");
    }
    EXPECT_TRUE(lumrin);

    // A program's row opens the affinity dialog, a row and a picture for each processor.
    if (std::thread::hardware_concurrency() >= 2) {
        int32_t rows = 0;
        bool pictures = true;
        // Takes the place of the dialog's own modal run, so the dialog can be inspected while
        // double_click() is still under way. The results are carried out in `rows` and `pictures`.
        host_hooks().run_dialog = [&](RenderedDialog& dialog) {
            rows = dialog.item_count(232);
            auto* list = dynamic_cast<QTreeWidget*>(dialog.control(232));
            for (int32_t row = 0; list && row < rows; ++row)
                pictures = pictures && !list->topLevelItem(row)->icon(0).isNull();
            dialog.grab().save(QString::fromStdString(grab_path("affinity-dialog")));
            return 0;
        };
        for (int32_t row = 0; row < version.item_count(214); ++row) {
            if (version.item_text(214, row, 0) == "lumrin") version.double_click(214, row);
        }
        // `rows` starts at 0, so this also fails when the dialog never opened.
        EXPECT_EQ(rows, static_cast<int32_t>(std::thread::hardware_concurrency()));
        EXPECT_TRUE(pictures);
    }
    EXPECT_TRUE(sheet->press_ok());
}

TEST_F(Console, DrawsTheSharedMemoryPagesOverARunningServer) {
    // Started before the console opens, so that the pages find a running server to read from.
    test::SharedMemoryServer server(environment);
    open();
    PropertySheet* sheet = sheet_of("Zelto Halden Shared Memory test", "shared-memory-sheet");
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->page_count(), 3u);
    RenderedDialog& config = sheet->page(0);
    EXPECT_EQ(config.text(1014), "64");
    EXPECT_EQ(config.text(1022), "tarv");
    EXPECT_TRUE(config.checked(109)) << "the server's test settings log errors";
    EXPECT_FALSE(config.checked(107));
    EXPECT_FALSE(config.checked(111));
    config.type(1014, "96");
    EXPECT_TRUE(sheet->apply_enabled());
    // Apply is enabled by the typing and disabled again once the value has been taken over; an
    // error would have left a box.
    EXPECT_TRUE(sheet->apply());
    EXPECT_TRUE(host_hooks().boxes.empty());
    EXPECT_FALSE(sheet->apply_enabled());

    RenderedDialog& objects = sheet->page(1);
    EXPECT_EQ(objects.text(1030), "Loaded objects:");
    EXPECT_GT(objects.item_count(1028), 0);
    auto* list = dynamic_cast<QListWidget*>(objects.control(1028));
    ASSERT_TRUE(list);
    // Qt puts the layout of the items off, and the scroll bar's range is known only after it, so
    // it is forced here.
    list->doItemsLayout();
    EXPECT_GT(list->horizontalScrollBar()->maximum(), list->viewport()->width() / 2)
        << "the list scrolls sideways over twice its width";
    EXPECT_FALSE(objects.enabled(4));
    // Button 4 acts on a chosen row, so it is disabled until there is one.
    objects.choose(1028, 0);
    EXPECT_TRUE(objects.enabled(4));
    EXPECT_GT(sheet->page(2).item_count(122), 4);
}

TEST_F(Console, DrawsTheJobDaemonsAccountPageForItsSystemAccount) {
    open();
    PropertySheet* sheet = sheet_of("Zelto Halden Job Daemon test", "job-daemon-sheet");
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->page_count(), 1u);
    RenderedDialog& page = sheet->page(0);
    EXPECT_EQ(page.text(1008), "System account");
    EXPECT_EQ(page.text(1009), "This account");
    EXPECT_TRUE(page.checked(1008));
    EXPECT_FALSE(page.checked(1009));
    // While the system account is chosen, the fields of the other account are both disabled and
    // empty.
    for (const int32_t field : {209, 206, 258}) {
        EXPECT_FALSE(page.enabled(field)) << field;
        EXPECT_EQ(page.text(field), "") << field;
    }
    page.click(1009);
    EXPECT_TRUE(page.checked(1009));
    EXPECT_FALSE(page.checked(1008));
    EXPECT_TRUE(page.enabled(209));
    // The second field waits for the first: choosing "This account" enables 209 alone, and 206
    // follows once a name has been typed.
    EXPECT_FALSE(page.enabled(206));
    page.type(209, "nobody");
    EXPECT_TRUE(page.enabled(206));
    EXPECT_TRUE(sheet->apply_enabled());
    sheet->grab().save(QString::fromStdString(grab_path("job-daemon-sheet-typed")));
    // Leaves the typed account unapplied.
    sheet->press_cancel();
}

TEST_F(Console, UnregisteringTakesTheModulesClassAway) {
    open();
    // The window and the snap-in go before their class is unregistered, again by a process of its
    // own.
    window.reset();
    snap_in.reset();
    const test::ProgramResult removed =
        environment.run("tarvcon", {"--unregister", environment.path("shlib/tarvman.so")});
    EXPECT_EQ(removed.status, 0) << removed.errors;
    EXPECT_EQ(registered_module(kSnapInClass), std::nullopt);
    // Without a registered module the program ends with an error instead of opening an empty
    // window, so this call returns.
    const test::ProgramResult opened = environment.run("tarvcon");
    EXPECT_NE(opened.status, 0);
    EXPECT_THAT(opened.errors, testing::HasSubstr("No module is registered"));
    const test::ProgramResult missing = environment.run("tarvcon", {"--register", environment.path("shlib/none.so")});
    EXPECT_NE(missing.status, 0);
    EXPECT_THAT(missing.errors, testing::HasSubstr("none.so"));
}

// On a display of its own the program comes up with the registered module and runs until it is ended.
TEST_F(Console, RunsOnAnXServerUntilItIsEnded) {
    const test::ProgramResult registered =
        environment.run("tarvcon", {"--register", environment.path("shlib/tarvman.so")});
    ASSERT_EQ(registered.status, 0) << registered.errors;
    // xvfb-run -a looks for a free display number, so runs side by side do not collide. timeout
    // sends TERM after 4 seconds, which is about how long this test takes.
    const test::ProgramResult run =
        test::run_program({.program = "xvfb-run",
                           .arguments = {"-a", "timeout", "-s", "TERM", "4", environment.path("bin/tarvcon")},
                           .directory = environment.root()});
    // The status with which timeout reports that the time ran out, that is, the program was still
    // running. A program that ended earlier would give its own status instead.
    constexpr int kTimedOut = 124;
    EXPECT_EQ(run.status, kTimedOut) << run.output << run.errors;
    EXPECT_THAT(run.errors, testing::Not(testing::HasSubstr("tarvcon:"))) << run.errors;
}

}  // namespace
}  // namespace tarv::tarvcon
