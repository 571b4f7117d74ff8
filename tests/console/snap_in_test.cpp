// The service manager's module as the console host loads it, over the services of a real environment.
#include <gmock/gmock.h>

#include "console/host.h"
#include "platform/library.h"
#include "platform/registry.h"
#include "platform/service_control.h"
#include "recording_console.h"
#include "support/environment.h"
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
        library = platform::Library::load(environment.path("shlib/tarvman.so"));
        if (!library) ADD_FAILURE() << platform::Library::last_failure();
    }
    ~Module() override {
        snap_in.reset();
        for (const char* service : {kSharedMemory}) {
            (void)platform::stop_service(service);
            (void)platform::settle_service(service, std::chrono::seconds(30));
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
    EXPECT_TRUE(console.pump_until([&] { return image_of(shared_memory) == kStoppedImage; }));

    EXPECT_EQ(run(kRemove, shared_memory), Result::ok);
    EXPECT_FALSE(platform::find_service(kSharedMemory));
    EXPECT_EQ(image_of(shared_memory), kNotInstalledImage);

    EXPECT_EQ(snap_in->destroy(), Result::ok);
    snap_in.reset();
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
    console.pump();
}

}  // namespace
}  // namespace tarv::console
