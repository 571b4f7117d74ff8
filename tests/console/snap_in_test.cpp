// The service manager's module as the console host loads it, over the services of a real environment.
#include <gmock/gmock.h>

#include <cstdio>

#include "console/host.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/library.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/service_control.h"
#include "recording_console.h"
#include "support/environment.h"
#include "support/paths.h"
#include "support/shared_memory_server.h"

namespace tarv::console {
namespace {

using testing::HasSubstr;

constexpr const char* kSharedMemory = "TarvSharedMemory test";
constexpr int32_t kInstall = 32780, kStart = 32785, kStop = 32773, kRemove = 32782;
constexpr int32_t kRunningImage = 11, kStoppedImage = 12, kNotInstalledImage = 13;

class Module : public testing::Test {
protected:
    Module() {
        tarv::test::register_environment(environment);
        // Where the module leaves its crash dumps, if it is first loaded here.
        (void)platform::set_variable("QRV_TMP", environment.path("tmp"));
        library = platform::Library::load(tarv::test::build_path("shlib/tarvman.so"));
        if (!library) ADD_FAILURE() << platform::Library::last_failure();
    }
    ~Module() override {
        snap_in.reset();
        console.snap_in = nullptr;
        console.snap_in = nullptr;
        // A service that a case started may still be starting, which is no time to stop it.
        for (const char* service : {kSharedMemory, "TarvSharedMemory moved", "Sample test"}) {
            (void)platform::settle_service(service, std::chrono::seconds(30));
            (void)platform::stop_service(service);
            EXPECT_EQ(platform::settle_service(service, std::chrono::seconds(30)), platform::ServiceState::stopped)
                << service << " is left running";
        }
    }

    template <class Function>
    Function* find(const char* name) {
        return reinterpret_cast<Function*>(library.find(name));
    }

    void start_snap_in() {
        ClassObject* maker = nullptr;
        ASSERT_EQ(find<GetClassObjectFunction>("DllGetClassObject")(*parse_guid(kSnapIn), &maker), Result::ok);
        ASSERT_EQ(maker->create_snap_in(snap_in), Result::ok);
        console.snap_in = snap_in.get();
        ASSERT_EQ(snap_in->initialize(console), Result::ok);
        const ItemRef root{0, ItemType::scope};
        ASSERT_EQ(snap_in->notify(&root, Notification::expand, 1, 1000), Result::ok);
        ASSERT_EQ(console.items.size(), 1u);
        computer = console.items.begin()->second.param;
        const ItemRef at{computer, ItemType::scope};
        ASSERT_EQ(snap_in->notify(&at, Notification::expand, 1, console.handle_of(computer)), Result::ok);
        const Cookie environment_node = console.find("test");
        ASSERT_NE(environment_node, 0u);
        const ItemRef env{environment_node, ItemType::scope};
        ASSERT_EQ(snap_in->notify(&env, Notification::expand, 1, console.handle_of(environment_node)), Result::ok);
        shared_memory = console.find("Zelto Halden Shared Memory test");
        ASSERT_NE(shared_memory, 0u);
    }

    void set(const std::string& key, const std::string& name, platform::RegistryData value) {
        ASSERT_TRUE(platform::update_registry(platform::Hive::kMachine, [&](platform::RegistryTree& registry) {
            registry.set("SOFTWARE\\Tarv\\" + key, name, std::move(value));
            return platform::Status();
        }));
    }
    void remove_key(const std::string& key) {
        ASSERT_TRUE(platform::update_registry(platform::Hive::kMachine, [&](platform::RegistryTree& registry) {
            registry.remove_key("SOFTWARE\\Tarv\\" + key);
            return platform::Status();
        }));
    }

    int32_t image_of(Cookie node) { return console.items[console.handle_of(node)].image; }
    Result run(int32_t command, Cookie node) { return snap_in->command(command, {node, ItemType::scope}); }

    static constexpr const char* kSnapIn = "{24D09955-D009-11D1-8105-00805FF98CCF}";

    tarv::test::Environment environment;
    platform::Library library;
    test::RecordingConsole console;
    std::unique_ptr<SnapIn> snap_in;
    Cookie computer = 0, shared_memory = 0;
};

TEST_F(Module, RegistersOnceAndLeavesTheHostsKeysWhenUnregistered) {
    const auto keys = [] {
        std::vector<std::string> found;
        const auto registry = platform::read_registry(platform::Hive::kMachine);
        for (const char* key : {"Software\\Microsoft\\MMC\\Snapins\\{24D09955-D009-11D1-8105-00805FF98CCF}",
                                "Software\\Microsoft\\MMC\\NodeTypes\\{24D09957-D009-11D1-8105-00805FF98CCF}",
                                "SOFTWARE\\Classes\\snapin.snapin.1", "SOFTWARE\\Classes\\TarvManAbout.1",
                                "SOFTWARE\\Classes\\CLSID\\{24D09956-D009-11D1-8105-00805FF98CCF}\\InprocServer32",
                                "Software\\Microsoft\\MMC\\Snapins"}) {
            if (registry->has_key(key)) found.emplace_back(key);
        }
        return found;
    };
    ASSERT_EQ(find<RegisterServerFunction>("DllRegisterServer")(), Result::ok);
    ASSERT_TRUE(platform::update_registry(platform::Hive::kMachine, [](platform::RegistryTree& registry) {
        registry.create_key("SOFTWARE\\Classes\\CLSID\\{24D09955-D009-11D1-8105-00805FF98CCF}\\Stale");
        return platform::Status();
    }));
    ASSERT_EQ(find<RegisterServerFunction>("DllRegisterServer")(), Result::ok);
    EXPECT_EQ(keys().size(), 6u);
    const auto registry = platform::read_registry(platform::Hive::kMachine);
    EXPECT_FALSE(registry->has_key("SOFTWARE\\Classes\\CLSID\\{24D09955-D009-11D1-8105-00805FF98CCF}\\Stale"));
    const platform::RegistryData* module =
        registry->find("SOFTWARE\\Classes\\CLSID\\{24D09955-D009-11D1-8105-00805FF98CCF}\\InprocServer32", "");
    ASSERT_TRUE(module);
    EXPECT_THAT(std::get<std::string>(*module), testing::EndsWith("/shlib/tarvman.so"));

    ASSERT_EQ(find<UnregisterServerFunction>("DllUnregisterServer")(), Result::ok);
    EXPECT_THAT(keys(), testing::ElementsAre("Software\\Microsoft\\MMC\\Snapins"));

    ClassObject* maker = nullptr;
    EXPECT_EQ(find<GetClassObjectFunction>("DllGetClassObject")(*parse_guid("{24D09957-D009-11D1-8105-00805FF98CCF}"),
                                                                &maker),
              Result::class_not_available);
}

TEST_F(Module, InstallsStartsStopsAndRemovesAServiceAndWatchesItsState) {
    start_snap_in();
    EXPECT_EQ(find<CanUnloadNowFunction>("DllCanUnloadNow")(), Result::no) << "a snap-in holds the module";
    EXPECT_EQ(image_of(shared_memory), kNotInstalledImage);
    EXPECT_THAT(console.small_strip, testing::EndsWith("/shlib/html/images16.png"));
    EXPECT_TRUE(platform::file_exists(console.small_strip));

    EXPECT_EQ(run(kInstall, shared_memory), Result::ok);
    ASSERT_TRUE(platform::find_service(kSharedMemory));
    EXPECT_EQ(image_of(shared_memory), kStoppedImage);
    EXPECT_EQ(run(kInstall, shared_memory), Result::ok);
    ASSERT_EQ(console.boxes.size(), 1u);
    EXPECT_EQ(console.boxes[0].caption, "Failed to install the service");
    EXPECT_EQ(console.boxes[0].text, "Zelto Halden Shared Memory test: The service is installed already.");
    EXPECT_EQ(console.status_texts.back(), console.boxes[0].text);

    EXPECT_EQ(run(kStart, shared_memory), Result::ok);
    EXPECT_TRUE(console.pump_until([&] { return image_of(shared_memory) == kRunningImage; }));
    EXPECT_TRUE(console.pump_until([&] { return console.waiting_posts() == 0; }));

    EXPECT_EQ(run(kStop, shared_memory), Result::ok);
    EXPECT_TRUE(console.pump_until([&] { return image_of(shared_memory) == kStoppedImage; }))
        << image_of(shared_memory) << " " << static_cast<int>(platform::service_status(kSharedMemory).state) << " "
        << console.waiting_posts();

    EXPECT_EQ(run(kRemove, shared_memory), Result::ok);
    EXPECT_FALSE(platform::find_service(kSharedMemory));
    EXPECT_EQ(image_of(shared_memory), kNotInstalledImage);

    EXPECT_EQ(snap_in->destroy(), Result::ok);
    snap_in.reset();
    console.snap_in = nullptr;
    EXPECT_EQ(find<CanUnloadNowFunction>("DllCanUnloadNow")(), Result::ok);
}

TEST_F(Module, DropsTheTicksOfANodeThatWentWhileWatched) {
    start_snap_in();
    EXPECT_EQ(run(kInstall, shared_memory), Result::ok);
    EXPECT_EQ(run(kStart, shared_memory), Result::ok);
    ASSERT_TRUE(platform::update_registry(platform::Hive::kMachine, [](platform::RegistryTree& registry) {
        registry.remove_key("SOFTWARE\\Tarv\\test");
        return platform::Status();
    }));
    const ItemRef at{computer, ItemType::scope};
    EXPECT_EQ(snap_in->notify(&at, Notification::refresh, 0, 0), Result::ok);
    EXPECT_EQ(console.find("Zelto Halden Shared Memory test"), 0u);
    console.pump();
    EXPECT_EQ(snap_in->destroy(), Result::ok);
    snap_in.reset();
    console.snap_in = nullptr;
    console.pump();
}

TEST_F(Module, KeepsTheNodesOfTheEnvironmentsThatARefreshFindsAgain) {
    set("alpha", "QRV", environment.root());
    start_snap_in();
    const Cookie alpha = console.find("alpha"), kept = console.find("test");
    ASSERT_NE(alpha, 0u);
    remove_key("alpha");
    set("zeta", "QRV", environment.root());
    const ItemRef at{computer, ItemType::scope};
    EXPECT_EQ(snap_in->notify(&at, Notification::refresh, 0, 0), Result::ok);
    EXPECT_EQ(console.find("test"), kept) << "the same node, with its services";
    EXPECT_EQ(console.find("alpha"), 0u) << "its item is gone from the tree";
    EXPECT_NE(console.find("zeta"), 0u) << "a new one is inserted";
    EXPECT_EQ(console.find("Zelto Halden Shared Memory test"), shared_memory);
}

TEST_F(Module, NeitherStopsNorRemovesAServiceThatRunningServicesNeed) {
    start_snap_in();
    EXPECT_EQ(run(kInstall, shared_memory), Result::ok);
    EXPECT_EQ(run(kStart, shared_memory), Result::ok);
    ASSERT_TRUE(console.pump_until([&] { return image_of(shared_memory) == kRunningImage; }));
    ASSERT_EQ(
        tarv::test::run_program({.program = tarv::test::build_path("test/sample_service"), .arguments = {"-install"}})
            .status,
        0);
    std::optional<platform::ServiceRecord> dependent = platform::find_service("Sample test");
    ASSERT_TRUE(dependent);
    dependent->dependencies = {kSharedMemory};
    ASSERT_EQ(platform::change_service(*dependent), platform::ServiceError::none);
    ASSERT_EQ(platform::start_service("Sample test"), platform::ServiceError::none);
    console.boxes.clear();

    for (const int32_t command : {kStop, kRemove}) {
        EXPECT_EQ(run(command, shared_memory), Result::no);
        ASSERT_EQ(console.boxes.size(), 1u) << "the information alone";
        EXPECT_EQ(console.boxes[0].caption, kSharedMemory);
        EXPECT_EQ(console.boxes[0].style.icon, BoxIcon::information);
        EXPECT_EQ(console.boxes[0].text,
                  "You need to stop the following dependent service(s) first before this service can be "
                  "stopped:\n\nA Sample test\n");
        EXPECT_TRUE(platform::find_service(kSharedMemory)) << "not removed";
        EXPECT_EQ(platform::service_status(kSharedMemory).state, platform::ServiceState::running);
        console.boxes.clear();
    }
    (void)platform::stop_service("Sample test");
    (void)platform::settle_service("Sample test", std::chrono::seconds(30));
    (void)platform::delete_service("Sample test");
}

TEST_F(Module, RenamesAnEnvironmentWithItsRegistryAndItsServices) {
    environment.replace_program("no-such-program");
    start_snap_in();
    EXPECT_EQ(run(kInstall, shared_memory), Result::ok);
    EXPECT_EQ(run(kStart, shared_memory), Result::ok);
    ASSERT_TRUE(console.pump_until([&] { return image_of(shared_memory) == kRunningImage; }));
    const Cookie node = console.find("test");
    const std::string same = "test", moved = "moved";
    const ItemRef at{node, ItemType::scope};
    EXPECT_EQ(snap_in->notify(&at, Notification::rename, 0, reinterpret_cast<intptr_t>(&same)), Result::no);
    EXPECT_TRUE(console.boxes.empty()) << "the same name asks nothing";
    console.answers = {BoxAnswer::no};
    EXPECT_EQ(snap_in->notify(&at, Notification::rename, 0, reinterpret_cast<intptr_t>(&moved)), Result::no);
    EXPECT_TRUE(platform::find_service(kSharedMemory)) << "No changes nothing";

    EXPECT_EQ(snap_in->notify(&at, Notification::rename, 0, reinterpret_cast<intptr_t>(&moved)), Result::ok);
    EXPECT_FALSE(platform::find_service(kSharedMemory));
    EXPECT_TRUE(platform::find_service("TarvSharedMemory moved"));
    EXPECT_TRUE(tarv::test::eventually(
        [] { return platform::service_status("TarvSharedMemory moved").state == platform::ServiceState::running; }));
    const auto registry = platform::read_registry(platform::Hive::kMachine);
    EXPECT_TRUE(registry->has_key("SOFTWARE\\Tarv\\moved"));
    EXPECT_FALSE(registry->has_key("SOFTWARE\\Tarv\\test"));
    EXPECT_THAT(environment.read("bin/env.sh"), HasSubstr("export QRV_NAME='moved'"));
    EXPECT_EQ(console.find("Zelto Halden Shared Memory moved"), shared_memory);
}

TEST_F(Module, OffersTheCommandsAndTasksThatTheStateAllows) {
    start_snap_in();
    std::unique_ptr<Component> view;
    ASSERT_EQ(snap_in->create_component(view), Result::ok);
    ASSERT_EQ(view->initialize(console), Result::ok);
    console.views.push_back(view.get());

    class Menu final : public MenuSink {
    public:
        Result add_item(const MenuItem& item) override {
            const bool grey = item.flags & (menu_flag::grayed | menu_flag::disabled);
            texts += item.text + (grey ? "(grey) " : " ");
            return Result::ok;
        }
        std::string texts;
    };
    const auto menu = [&] {
        Menu sink;
        uint32_t allowed = insertion_allowed::top;
        EXPECT_EQ(view->add_menu_items({shared_memory, ItemType::scope}, sink, allowed), Result::ok);
        return sink.texts;
    };
    const auto tasks = [&] {
        std::unique_ptr<TaskEnumerator> list;
        EXPECT_EQ(view->enum_tasks({shared_memory, ItemType::scope}, "svc", list), Result::ok);
        std::string texts;
        for (Task task; list->next(task) == Result::ok;) texts += std::to_string(task.command) + ":" + task.text + " ";
        return texts;
    };
    EXPECT_EQ(menu(),
              "&Start service(grey) S&top service(grey) &Install service &Remove service(grey) "
              "Service &details ");
    EXPECT_EQ(tasks(), "0:Install this service ");
    EXPECT_EQ(run(kInstall, shared_memory), Result::ok);
    EXPECT_EQ(menu(), "&Start service S&top service(grey) &Install service(grey) &Remove service Service &details ");
    EXPECT_EQ(tasks(), "1:Start service 3:Remove the service ");

    std::unique_ptr<TaskEnumerator> computer_tasks;
    ASSERT_EQ(view->enum_tasks({computer, ItemType::scope}, "comp", computer_tasks), Result::ok);
    Task task;
    EXPECT_EQ(computer_tasks->next(task), Result::ok);
    EXPECT_EQ(task.text, "Start all services");
    std::unique_ptr<TaskEnumerator> rest;
    ASSERT_EQ(computer_tasks->clone(rest), Result::ok);
    EXPECT_EQ(rest->next(task), Result::ok);
    EXPECT_EQ(task.text, "Stop all services");
    EXPECT_EQ(rest->next(task), Result::no);
    EXPECT_EQ(computer_tasks->reset(), Result::ok);
    EXPECT_EQ(computer_tasks->next(task), Result::ok);
    EXPECT_EQ(task.text, "Start all services");
    EXPECT_THAT(task.mouse_off_image, testing::EndsWith("/html/start.gif"));

    std::string title = "untouched";
    EXPECT_EQ(view->get_title("svc", title), Result::ok);
    EXPECT_EQ(title, "untouched");
    EXPECT_EQ(view->notify(nullptr, Notification::show, 1, 0), Result::no);
    EXPECT_EQ(view->compare_objects({shared_memory, ItemType::scope}, {shared_memory, ItemType::result}), Result::ok);
    EXPECT_EQ(view->compare_objects({shared_memory, ItemType::scope}, {computer, ItemType::scope}), Result::no);
    EXPECT_EQ(view->compare_objects({0, ItemType::scope, SpecialItem::custom_web}, {computer, ItemType::scope}),
              Result::not_implemented);
    console.views.clear();
    EXPECT_EQ(view->destroy(0), Result::ok);
}

TEST_F(Module, EndsAWatcherWhosePostIsRefusedAndStartsAnotherForTheNextOperation) {
    environment.replace_program("lumrin", "#!/bin/sh\nexit 1\n");
    start_snap_in();
    EXPECT_EQ(run(kInstall, shared_memory), Result::ok);
    EXPECT_EQ(run(kStart, shared_memory), Result::no) << "its program ends at once";
    EXPECT_THAT(console.boxes.back().caption, "Failed to start the Service");
    ASSERT_TRUE(tarv::test::eventually([&] { return console.waiting_posts() > 0; })) << "it watches for running";
    console.refuse_posts(true);
    console.pump();
    console.refuse_posts(false);
    EXPECT_EQ(console.pump(), 0) << "the refused watcher has ended";
    EXPECT_EQ(run(kStart, shared_memory), Result::no) << "its program ends at once";
    EXPECT_TRUE(tarv::test::eventually([&] { return console.waiting_posts() > 0; })) << "a new one watches";
}

TEST_F(Module, ClosesOverWatchersOfSeveralNodes) {
    environment.replace_program("lumrin", "#!/bin/sh\nexit 1\n");
    for (const char* other : {"second", "third"}) set(other, "QRV", environment.root());
    start_snap_in();
    for (const char* name : {"second", "third"}) {
        const Cookie node = console.find(name);
        const ItemRef at{node, ItemType::scope};
        ASSERT_EQ(snap_in->notify(&at, Notification::expand, 1, console.handle_of(node)), Result::ok);
    }
    for (const char* name : {"test", "second", "third"}) {
        const Cookie node = console.find(std::string("Zelto Halden Shared Memory ") + name);
        ASSERT_NE(node, 0u) << name;
        EXPECT_EQ(run(kInstall, node), Result::ok);
        EXPECT_EQ(run(kStart, node), Result::no);
    }
    ASSERT_TRUE(tarv::test::eventually([&] { return console.waiting_posts() >= 3; }));
    EXPECT_EQ(snap_in->destroy(), Result::ok) << "it ends its watchers";
    snap_in.reset();
    console.snap_in = nullptr;
    EXPECT_GE(console.waiting_posts(), 3u);
    EXPECT_EQ(console.pump(), 0);
    EXPECT_EQ(find<CanUnloadNowFunction>("DllCanUnloadNow")(), Result::ok);
    for (const char* name : {"second", "third"}) {
        (void)platform::delete_service(std::string("TarvSharedMemory ") + name);
    }
}

TEST_F(Module, ListsTheServicesOfAllEnvironmentsHoweverManyAndRedrawsOnlyWhatChanged) {
    for (int index = 0; index < 130; ++index) set("many" + std::to_string(index), "QRV", environment.root());
    start_snap_in();
    std::unique_ptr<Component> view;
    ASSERT_EQ(snap_in->create_component(view), Result::ok);
    ASSERT_EQ(view->initialize(console), Result::ok);
    console.views.push_back(view.get());
    const ItemRef at{computer, ItemType::scope};
    ASSERT_EQ(view->notify(&at, Notification::show, 1, console.handle_of(computer)), Result::ok);
    EXPECT_EQ(console.rows.size(), 1u + 131 * 2) << "the login service, and two services of each environment";
    ResultItem cell{.mask = result_mask::text, .column = 1, .param = console.rows[2]};
    ASSERT_EQ(view->get_display_info(cell), Result::ok);
    EXPECT_EQ(cell.text, "Not installed");

    EXPECT_EQ(snap_in->notify(&at, Notification::refresh, 0, 0), Result::ok);
    EXPECT_TRUE(console.updated_rows.empty()) << "the same texts send nothing";
    const Cookie many = console.find("many0");
    const ItemRef environment_node{many, ItemType::scope};
    ASSERT_EQ(snap_in->notify(&environment_node, Notification::expand, 1, console.handle_of(many)), Result::ok);
    EXPECT_EQ(run(kInstall, console.find("Zelto Halden Shared Memory many0")), Result::ok);
    EXPECT_EQ(snap_in->notify(&at, Notification::refresh, 0, 0), Result::ok);
    EXPECT_EQ(console.updated_rows.size(), 1u);
    console.views.clear();
    (void)platform::delete_service("TarvSharedMemory many0");
}

TEST_F(Module, StopsAllServicesOnlyWhenTheAdministratorSaysYes) {
    start_snap_in();
    EXPECT_EQ(run(kInstall, shared_memory), Result::ok);
    EXPECT_EQ(run(kStart, shared_memory), Result::ok);
    ASSERT_TRUE(console.pump_until([&] { return image_of(shared_memory) == kRunningImage; }));
    console.boxes.clear();
    console.answers = {BoxAnswer::no};
    constexpr int32_t kStopAll = 32771;
    EXPECT_EQ(run(kStopAll, computer), Result::ok);
    ASSERT_EQ(console.boxes.size(), 1u);
    EXPECT_EQ(console.boxes[0].caption, "Confirm Operation");
    EXPECT_EQ(console.boxes[0].text, "You have chosen to stop all the QRV's in this computer. Are you sure?.");
    EXPECT_EQ(platform::service_status(kSharedMemory).state, platform::ServiceState::running);
    EXPECT_EQ(run(kStopAll, computer), Result::ok);
    EXPECT_TRUE(console.pump_until([&] { return image_of(shared_memory) == kStoppedImage; }));
}

TEST_F(Module, WarnsOfAComputerWithoutEnvironments) {
    remove_key("test");
    ClassObject* maker = nullptr;
    ASSERT_EQ(find<GetClassObjectFunction>("DllGetClassObject")(*parse_guid(kSnapIn), &maker), Result::ok);
    ASSERT_EQ(maker->create_snap_in(snap_in), Result::ok);
    console.snap_in = snap_in.get();
    ASSERT_EQ(snap_in->initialize(console), Result::ok);
    ASSERT_EQ(console.boxes.size(), 1u);
    EXPECT_EQ(console.boxes[0].caption, "Failed to connect to specified computer. Please check permissions.");
    EXPECT_EQ(console.boxes[0].style.icon, BoxIcon::warning);
    EXPECT_FALSE(console.boxes[0].text.empty()) << "the computer's name";

    std::unique_ptr<About> about;
    ASSERT_EQ(find<GetClassObjectFunction>("DllGetClassObject")(*parse_guid("{24D09956-D009-11D1-8105-00805FF98CCF}"),
                                                                &maker),
              Result::ok);
    ASSERT_EQ(maker->create_about(about), Result::ok);
    std::string text;
    EXPECT_EQ(about->get_version(text), Result::ok);
    EXPECT_EQ(text, "8.6a.03, PA.4047.64-bit");
    EXPECT_EQ(about->get_description(text), Result::ok);
    EXPECT_EQ(text, "Snap-in to manage QRVs.");
    EXPECT_EQ(about->get_provider(text), Result::ok);
    EXPECT_EQ(text, "Zelto");
    ImageStrip small, open, large;
    EXPECT_EQ(about->get_static_folder_image(small, open, large), Result::ok);
    EXPECT_TRUE(platform::file_exists(large.file)) << large.file;
}

TEST_F(Module, WatchesATargetThatIsNotReachedForTwoMinutesAtTheMost) {
    environment.replace_program("lumrin", "#!/bin/sh\nexit 1\n");
    ASSERT_TRUE(platform::set_variable("TARV_SKIP_PAUSES", "1"));
    start_snap_in();
    EXPECT_EQ(run(kInstall, shared_memory), Result::ok);
    EXPECT_EQ(run(kStart, shared_memory), Result::no);
    int ticks = 0;
    EXPECT_TRUE(tarv::test::eventually([&] {
        ticks += console.pump();
        return ticks >= 480;
    }));
    EXPECT_EQ(ticks, 480) << "four ticks a second for two minutes";
    platform::pause(std::chrono::milliseconds(50));
    EXPECT_EQ(console.pump(), 0);
    platform::unset_variable("TARV_SKIP_PAUSES");
}

TEST_F(Module, KeepsTheOldNameAndItsServicesWhenTheRegistryCannotBeMoved) {
    environment.replace_program("no-such-program");
    set("taken", "QRV", std::string("/elsewhere"));
    start_snap_in();
    EXPECT_EQ(run(kInstall, shared_memory), Result::ok);
    console.boxes.clear();
    const Cookie node = console.find("test");
    const std::string taken = "taken";
    const ItemRef at{node, ItemType::scope};
    EXPECT_EQ(snap_in->notify(&at, Notification::rename, 0, reinterpret_cast<intptr_t>(&taken)), Result::no);
    ASSERT_EQ(console.boxes.size(), 2u);
    EXPECT_EQ(console.boxes[1].caption, "QRV operation failed");
    EXPECT_EQ(console.boxes[1].text, "Rename of the QRV has failed");
    EXPECT_TRUE(platform::find_service(kSharedMemory)) << "installed again under the old name";
    EXPECT_EQ(console.find("test"), node);
}

TEST_F(Module, ReportsAFailedStartOfAnEnvironmentsServicesFromItsTaskPad) {
    environment.replace_program("lumrin", "#!/bin/sh\nexit 1\n");
    start_snap_in();
    EXPECT_EQ(run(kInstall, shared_memory), Result::ok);
    std::unique_ptr<Component> view;
    ASSERT_EQ(snap_in->create_component(view), Result::ok);
    ASSERT_EQ(view->initialize(console), Result::ok);
    console.boxes.clear();
    EXPECT_EQ(view->task_notify({console.find("test"), ItemType::scope}, 1, 0), Result::ok);
    ASSERT_EQ(console.boxes.size(), 2u);
    EXPECT_EQ(console.boxes[0].caption, "Failed to start the Service");
    EXPECT_EQ(console.boxes[0].text, "Zelto Halden Shared Memory test: The service's process has ended.");
    EXPECT_EQ(console.boxes[1].caption, "Failed to start the Service");
    EXPECT_THAT(console.boxes[1].text, testing::StartsWith("test: "));
    EXPECT_EQ(view->destroy(0), Result::ok);
}

TEST_F(Module, EndsWithAReportOfFourFramesWhenRegistrationIsToldToCrash) {
    const tarv::test::TemporaryDirectory directory;
    const std::string errors = directory.path("errors");
    tarv::test::ForkedProcess child([&] {
        if (!std::freopen(errors.c_str(), "w", stderr)) return 1;
        (void)platform::set_variable("Zelto_Trigger_Crash", "1");
        return static_cast<int>(find<RegisterServerFunction>("DllRegisterServer")());
    });
    EXPECT_EQ(child.wait(), 255);
    const std::string report = directory.read("errors");
    EXPECT_THAT(report, HasSubstr("Function \"DllRegisterServer\"\n0xC0000005 (EXCEPTION_ACCESS_VIOLATION)\n"));
    size_t frames = 0;
    for (size_t at = report.find("trigger_crash"); at != std::string::npos; at = report.find("trigger_crash", at + 1)) {
        ++frames;
    }
    EXPECT_EQ(frames, 4u) << report;
}

TEST_F(Module, AnswersWhatItDoesNotHandleAsTheConsoleExpects) {
    start_snap_in();
    const ItemRef at{computer, ItemType::scope};
    EXPECT_EQ(snap_in->notify(&at, Notification::click, 0, 0), Result::not_implemented);
    EXPECT_EQ(snap_in->notify(nullptr, Notification::refresh, 0, 0), Result::not_implemented);
    EXPECT_EQ(snap_in->notify(nullptr, Notification::property_change, 0, 4711), Result::ok) << "an unknown post";
    const std::string name = "other";
    EXPECT_EQ(snap_in->notify(&at, Notification::rename, 0, reinterpret_cast<intptr_t>(&name)), Result::no);
    const ItemRef special{0, ItemType::scope, SpecialItem::custom_ocx};
    EXPECT_EQ(snap_in->notify(&special, Notification::select, 0, 0), Result::not_implemented);

    std::unique_ptr<Component> view;
    ASSERT_EQ(snap_in->create_component(view), Result::ok);
    ASSERT_EQ(view->initialize(console), Result::ok);
    EXPECT_EQ(view->notify(nullptr, Notification::select, 0, 0), Result::no);
    ResultItem cell{.mask = result_mask::text, .scope_item = true, .column = 1, .param = computer};
    EXPECT_EQ(view->get_display_info(cell), Result::ok);
    EXPECT_EQ(cell.text, std::nullopt) << "a scope node has only its name";
    cell.column = 0;
    EXPECT_EQ(view->get_display_info(cell), Result::ok);
    EXPECT_TRUE(cell.text && !cell.text->empty());
    std::string view_type;
    int32_t options = 0;
    EXPECT_EQ(view->get_result_view_type(computer, view_type, options), Result::ok);
    EXPECT_EQ(view_type, "res:///opt/tarvcon/horizontal.htm#comp");
    EXPECT_EQ(options, 1);
    EXPECT_EQ(view->get_result_view_type(shared_memory, view_type, options), Result::ok);
    EXPECT_EQ(view_type, "res:///opt/tarvcon/default.htm#svc");
    ItemRef none;
    EXPECT_EQ(view->query_data_object(0, ItemType::result, none), Result::unexpected) << "the root is no row";
    EXPECT_EQ(view->destroy(0), Result::ok);
}

TEST_F(Module, KeepsTheFirstNotificationHandleAndFreesEveryLaterOne) {
    start_snap_in();
    class Sink final : public PageSink {
    public:
        Result add_page(std::unique_ptr<Page>) override { return Result::ok; }
    } sink;
    class Handle final : public Notifier {
    public:
        Result post(intptr_t) override { return Result::ok; }
        void free() override { freed = true; }
        bool freed = false;
    };
    const ItemRef root{0, ItemType::scope};
    const auto first = std::make_shared<Handle>(), second = std::make_shared<Handle>();
    EXPECT_EQ(snap_in->query_pages_for(root), Result::ok);
    EXPECT_EQ(snap_in->create_property_pages(sink, first, root), Result::no);
    EXPECT_EQ(snap_in->query_pages_for(root), Result::no) << "a handle is held";
    EXPECT_EQ(snap_in->create_property_pages(sink, second, root), Result::no);
    EXPECT_TRUE(second->freed);
    EXPECT_FALSE(first->freed);
    EXPECT_EQ(snap_in->destroy(), Result::ok);
    EXPECT_TRUE(first->freed) << "the root frees its own when it goes";
}

}  // namespace
}  // namespace tarv::console
