#include <gmock/gmock.h>

#include <filesystem>

#include "console/host.h"
#include "console/resources.h"
#include "env/system/language_resources.h"
#include "platform/library.h"
#include "platform/process.h"
#include "support/environment.h"
#include "support/paths.h"

namespace tarv::console {
namespace {

TEST(LanguageLibrary, GivesItsTextsUnderTheModulesNumbers) {
    const tarv::test::Environment environment;
    LanguageSelection selection;
    selection.set_resource_dir(tarv::test::build_path("test/res"));
    selection.set_resource_version("TVN KWRQ37901");
    ASSERT_TRUE(platform::set_variable("LC_ALL", "de_DE.UTF-8"));
    const platform::Library* library = selection.load_resource_dll("TVN");
    ASSERT_TRUE(library) << platform::Library::last_failure();
    auto* table = reinterpret_cast<ResourceTableFunction*>(library->find(kResourceTableExport));
    ASSERT_TRUE(table);

    ResourceModule module;
    module.use(table());
    EXPECT_FALSE(module.is_own());
    EXPECT_EQ(module.string(res::kDescription), "Snap-In zur Verwaltung von QRVs.");
    EXPECT_EQ(module.string(res::kSnapInName), std::nullopt) << "only what the library holds";
    module.use(nullptr);
    EXPECT_EQ(module.string(res::kDescription), "Snap-in to manage QRVs.");
    selection.free_resource_dll();
    EXPECT_FALSE(selection.resource_dll());

    selection.set_resource_version("TVN KWRQ37902");
    EXPECT_FALSE(selection.load_resource_dll("TVN")) << "another version is not used";
    ASSERT_TRUE(platform::set_variable("LC_ALL", "en_US.UTF-8"));
    selection.set_resource_version("TVN KWRQ37901");
    EXPECT_FALSE(selection.load_resource_dll("TVN")) << "English is the module's own";
}

// The module takes the library of the locale's language, found in res/ beside its own file, when it is loaded; its
// version stays its own. A copy of the module, for the build's own has no languages beside it; in a process of its
// own, as the module is set up once when it is loaded.
TEST(LanguageLibrary, IsTheModulesOwnFromItsLoadingWhenTheLocaleAsksForIt) {
    tarv::test::in_own_process([] {
        namespace fs = std::filesystem;
        const tarv::test::Environment environment;
        environment.own_folder("shlib");
        const fs::path module = environment.path("shlib/tarvman.so");
        fs::remove(module);
        fs::copy_file(tarv::test::build_path("shlib/tarvman.so"), module);
        fs::create_directory(environment.path("shlib/res"));
        fs::create_symlink(tarv::test::build_path("test/res/resTVN30.so"), environment.path("shlib/res/resTVN30.so"));
        ASSERT_TRUE(platform::set_variable("LC_ALL", "de_DE.UTF-8"));
        platform::Library library = platform::Library::load(module.string());
        ASSERT_TRUE(library) << platform::Library::last_failure();
        auto* get_class = reinterpret_cast<GetClassObjectFunction*>(library.find("DllGetClassObject"));
        ASSERT_TRUE(get_class);
        ClassObject* maker = nullptr;
        ASSERT_EQ(get_class(*parse_guid("{24D09956-D009-11D1-8105-00805FF98CCF}"), &maker), Result::ok);
        std::unique_ptr<About> about;
        ASSERT_EQ(maker->create_about(about), Result::ok);
        std::string text;
        EXPECT_EQ(about->get_description(text), Result::ok);
        EXPECT_EQ(text, "Snap-In zur Verwaltung von QRVs.");
        EXPECT_EQ(about->get_version(text), Result::ok);
        EXPECT_EQ(text, "8.6a.03, PA.4047.64-bit") << "whatever the language";
        about.reset();
    });
}

}  // namespace
}  // namespace tarv::console
