#include <gmock/gmock.h>

#include "console/resources.h"
#include "env/system/language_resources.h"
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

}  // namespace
}  // namespace tarv::console
