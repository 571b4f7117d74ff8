/*
 * Hands the host the class objects that make the snap-in and the About object, tells whether the
 * module may be unloaded, and writes or removes its registry keys. One count, raised by ModuleLock
 * objects and by lock_server, decides about unloading. Registering and unregistering each run as a
 * single registry update on the machine's hive, whose status is turned into a Result.
 */
#include "console/module.h"

#include <cerrno>

#include "console/about.h"
#include "console/node.h"
#include "console/resources.h"
#include "console/snap_in.h"
#include "platform/registry.h"

namespace tarv::console {
namespace {

// Shared by both class objects and ModuleLock. Each rise needs its matching fall, or
// can_unload_now does not answer ok again.
std::atomic<int> locks{0};

// Names the key below kNodeTypesKey in both registering and unregistering, so a changed id leaves
// the old key behind.
const Guid kRootNodeType{0x24D09957, 0xD009, 0x11D1, {0x81, 0x05, 0x00, 0x80, 0x5F, 0xF9, 0x8C, 0xCF}};

// Makes snap-ins only; a request for the About object gets no_interface and leaves out untouched.
class SnapInClass final : public ClassObject {
public:
    Result create_snap_in(std::unique_ptr<SnapIn>& out) override {
        return guarded(plain_reporter(), method_text("CreateInstance"), [&] {
            out = std::make_unique<TarvManSnapIn>();
            return Result::ok;
        });
    }
    Result create_about(std::unique_ptr<About>&) override { return Result::no_interface; }
    Result lock_server(bool lock) override {
        lock ? ++locks : --locks;
        return Result::ok;
    }
};

class AboutClass final : public ClassObject {
public:
    Result create_snap_in(std::unique_ptr<SnapIn>&) override { return Result::no_interface; }
    Result create_about(std::unique_ptr<About>& out) override {
        out = std::make_unique<TarvManAbout>();
        return Result::ok;
    }
    Result lock_server(bool lock) override {
        lock ? ++locks : --locks;
        return Result::ok;
    }
};

using platform::RegistryTree;

std::string below(std::string_view parent, std::string_view key) {
    std::string path;
    path.reserve(parent.size() + key.size() + 1);
    path.append(parent).append("\\").append(key);
    return path;
}

// Nests with below: classes(below("CLSID", id)) gives SOFTWARE\Classes\CLSID\id.
std::string classes(std::string_view key) {
    return below(kClassesKey, key);
}

void write_snap_in(RegistryTree& registry, const std::string& module_path) {
    const std::string snap_in = to_string(kSnapInClassId), node = to_string(kRootNodeType),
                      about = to_string(kAboutClassId), library = to_string(kTypeLibraryId);
    const std::string snap_in_key = below(kSnapInsKey, snap_in);
    // Has to come before the writes, since it would wipe them; it keeps values of an earlier
    // registration from surviving.
    registry.remove_key(snap_in_key);
    registry.set(snap_in_key, "", std::string("snapin"));
    registry.set(snap_in_key, "NameString", resources().text(res::kSnapInName));
    registry.set(snap_in_key, "About", about);
    registry.create_key(snap_in_key + "\\NodeTypes\\" + node);
    registry.create_key(snap_in_key + "\\StandAlone");
    const std::string node_key = below(kNodeTypesKey, node);
    registry.remove_key(node_key);
    registry.create_key(node_key);

    // These keys are not removed first: a value is overwritten when it is named here, and others
    // below them stay.
    for (const char* prog_id : {"snapin.snapin.1", "snapin.snapin"}) {
        registry.set(classes(prog_id), "", std::string("snapin Class"));
        registry.set(classes(prog_id) + "\\CLSID", "", snap_in);
    }
    // Leads from the name without a version to the current one.
    registry.set(classes("snapin.snapin\\CurVer"), "", std::string("snapin.snapin.1"));
    const std::string class_key = classes(below("CLSID", snap_in));
    registry.remove_key(class_key);
    registry.set(class_key, "", std::string("snapin Class"));
    registry.set(class_key + "\\ProgID", "", std::string("snapin.snapin.1"));
    registry.set(class_key + "\\VersionIndependentProgID", "", std::string("snapin.snapin"));
    registry.set(class_key + "\\InprocServer32", "", module_path);
    // Apartment binds a snap-in object to the thread that made it, while the About class,
    // registered as both, may be made in either kind of apartment.
    registry.set(class_key + "\\InprocServer32", "ThreadingModel", std::string("Apartment"));
    registry.set(class_key + "\\TypeLib", "", library);
}

void write_about(RegistryTree& registry, const std::string& module_path) {
    const std::string about = to_string(kAboutClassId), description = resources().text(res::kSnapInName);
    registry.set(classes("TarvManAbout.1"), "", description);
    registry.set(classes("TarvManAbout.1\\CLSID"), "", about);
    const std::string class_key = classes(below("CLSID", about));
    registry.remove_key(class_key);
    registry.set(class_key, "", description);
    registry.set(class_key + "\\ProgID", "", std::string("TarvManAbout.1"));
    // The About class has no name without a version, so both values hold the same one.
    registry.set(class_key + "\\VersionIndependentProgID", "", std::string("TarvManAbout.1"));
    registry.set(class_key + "\\InprocServer32", "", module_path);
    registry.set(class_key + "\\InprocServer32", "ThreadingModel", std::string("both"));
}

void write_type_library(RegistryTree& registry, const std::string& module_path) {
    // Only the key of version 1.0 is replaced here, while unregister_server removes the library's
    // key above it.
    const std::string key = classes(below(below("TypeLib", to_string(kTypeLibraryId)), "1.0"));
    registry.remove_key(key);
    registry.set(key, "", std::string("tarvman 1.0 Type Library"));
    registry.set(key + "\\0\\linux64", "", module_path);
    registry.set(key + "\\FLAGS", "", std::string("0"));
}

// A failed status carries a system error number, which becomes the matching Result for the host.
Result stored(const platform::Status& status) {
    return status ? Result::ok : result_of_error(static_cast<uint32_t>(status.error().number));
}

}  // namespace

// The copy constructor delegates here, so a copy counts for itself and its destructor takes away
// only its own share.
ModuleLock::ModuleLock() {
    ++locks;
}

ModuleLock::~ModuleLock() {
    --locks;
}

int module_lock_count() {
    return locks;
}

Result can_unload_now() {
    return locks == 0 ? Result::ok : Result::no;
}

Result get_class_object(const Guid& class_id, ClassObject** out) {
    // Built once and shared by all calls, so the caller gets a borrowed pointer that it must not
    // delete. For an unknown class the pointer is set to null.
    static SnapInClass snap_in_class;
    static AboutClass about_class;
    if (!out) return Result::null_pointer;
    *out = class_id == kSnapInClassId  ? static_cast<ClassObject*>(&snap_in_class)
           : class_id == kAboutClassId ? static_cast<ClassObject*>(&about_class)
                                       : nullptr;
    return *out ? Result::ok : Result::class_not_available;
}

Result register_server(const std::string& module_path) {
    // The writers return nothing and the lambda returns a default status, so a failed write shows
    // only in the status of update_registry.
    return stored(platform::update_registry(platform::Hive::kMachine, [&](RegistryTree& registry) {
        write_snap_in(registry, module_path);
        write_about(registry, module_path);
        write_type_library(registry, module_path);
        return platform::Status();
    }));
}

Result unregister_server() {
    // Must name the keys that the three writers create. It names just the upper ones and counts on
    // remove_key to take what lies below, such as CurVer or InprocServer32.
    return stored(platform::update_registry(platform::Hive::kMachine, [&](RegistryTree& registry) {
        registry.remove_key(below(kSnapInsKey, to_string(kSnapInClassId)));
        registry.remove_key(below(kNodeTypesKey, to_string(kRootNodeType)));
        for (const char* key : {"snapin.snapin.1", "snapin.snapin", "TarvManAbout.1"})
            registry.remove_key(classes(key));
        registry.remove_key(classes(below("CLSID", to_string(kSnapInClassId))));
        registry.remove_key(classes(below("CLSID", to_string(kAboutClassId))));
        registry.remove_key(classes(below("TypeLib", to_string(kTypeLibraryId))));
        return platform::Status();
    }));
}

}  // namespace tarv::console
