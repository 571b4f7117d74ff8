/*
 * Builds the console tree from the module under test and lets tests open property sheets by the
 * name of a node. The constructor registers an environment, loads the module, obtains a snap-in
 * from its class object and expands the items. After that node() finds an item's cookie, and
 * open_sheet() asks the console for its sheet. The host owns both the tree and the sheets.
 */
#include "sheet_fixture.h"

#include "platform/registry.h"
#include "support/shared_memory_server.h"

namespace tarv::console {

namespace {

constexpr const char* kSnapInClass = "{24D09955-D009-11D1-8105-00805FF98CCF}";

}  // namespace

SheetTest::SheetTest() {
    // The pages write the environment's env.sh into its bin, which must not be the build's, that all tests share.
    environment.replace_program("env.sh");
    test::register_environment(environment);
    library = platform::Library::load(environment.path("shlib/tarvman.so"));
    if (!library) {
        ADD_FAILURE() << platform::Library::last_failure();
        return;
    }
    auto* get_class = reinterpret_cast<GetClassObjectFunction*>(library.find("DllGetClassObject"));
    ClassObject* maker = nullptr;
    // Either failure returns early and leaves the tree empty, so node() gives 0 and open_sheet()
    // gives null.
    if (get_class(*parse_guid(kSnapInClass), &maker) != Result::ok || maker->create_snap_in(snap_in) != Result::ok) {
        ADD_FAILURE() << "no snap-in";
        return;
    }
    host.set_snap_in(snap_in.get());
    EXPECT_EQ(snap_in->initialize(host.console()), Result::ok);
    ScopeItem root;
    root.mask = scope_mask::param;
    host.console().name_space()->insert_item(root);
    // The tree as far as the services, each item expanded as it appears.
    for (size_t expanded = 0; expanded < host.scope.size(); ++expanded) {
        // Expanding adds items to the map being walked, so the position is found again by index
        // each time and the size is read anew.
        auto it = std::next(host.scope.begin(), static_cast<long>(expanded));
        const ItemRef item{it->second.item.param, ItemType::scope};
        snap_in->notify(&item, Notification::expand, 1, static_cast<intptr_t>(it->first));
    }
}

SheetTest::~SheetTest() {
    // Sheets and snap-in go while the library is still loaded, since their code lives in it.
    for (auto& sheet : host.sheets) sheet->close();
    host.close();
    if (snap_in) snap_in->destroy();
    snap_in.reset();
}

Cookie SheetTest::node(std::string_view name) {
    for (auto& [handle, entry] : host.scope) {
        if (host.scope_name(handle) == name) return entry.item.param;
    }
    return 0;
}

test::RecordedSheet* SheetTest::open_sheet(std::string_view name) {
    const Cookie cookie = node(name);
    if (!cookie) return nullptr;
    // The console call reports nothing used here, so a sheet counts as opened only when the list
    // has grown.
    const size_t before = host.sheets.size();
    host.console().show_property_sheet("", {cookie, ItemType::scope}, host.find_scope(cookie));
    return host.sheets.size() > before ? host.sheets.back().get() : nullptr;
}

std::optional<std::string> SheetTest::registry_text(std::string_view key, std::string_view name) {
    const auto registry = platform::read_registry(platform::Hive::kMachine);
    if (!registry) return std::nullopt;
    const platform::RegistryData* data = registry->find("SOFTWARE\\Tarv\\" + std::string(key), name);
    if (!data) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(data)) return *text;
    if (const auto* number = std::get_if<uint32_t>(data)) return std::to_string(*number);
    if (const auto* wide = std::get_if<uint64_t>(data)) return std::to_string(*wide);
    return std::nullopt;
}

}  // namespace tarv::console
