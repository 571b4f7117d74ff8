/*
 * Finds the module registered for a class in the machine's registry, loads it, calls its exports,
 * and turns a result into text. A load succeeds only when the four required exports are found, so
 * a loaded Module calls them without a check; the fifth, for the desktop, may be missing.
 */
#include "programs/tarvcon/window/module.h"

#include <cstdio>

#include "platform/registry.h"

namespace tarv::tarvcon {

std::optional<std::string> registered_module(std::string_view class_id) {
    const auto tree = platform::read_registry(platform::Hive::kMachine);
    if (!tree) return std::nullopt;
    const std::string key = "SOFTWARE\\Classes\\CLSID\\" + std::string(class_id) + "\\InprocServer32";
    const platform::RegistryData* data = tree->find(key, "");
    const std::string* path = data ? std::get_if<std::string>(data) : nullptr;
    if (!path || path->empty()) return std::nullopt;
    return *path;
}

std::optional<Module> Module::load(const std::string& path, std::string& error) {
    Module module;
    module.path_ = path;
    module.library_ = platform::Library::load(path);
    if (!module.library_) {
        error = "cannot load " + path + ": " + platform::Library::last_failure();
        return std::nullopt;
    }
    auto find = [&](std::string_view name, auto*& function) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
            module.library_.find(std::string(name).c_str()));
        if (!function && error.empty()) error = path + " has no export " + std::string(name);
    };
    // Cleared first because find writes only into an empty error: of several missing exports the
    // first is reported, and an old message would count as a failure.
    error.clear();
    find(console::kCanUnloadNowExport, module.can_unload_);
    find(console::kGetClassObjectExport, module.get_class_object_);
    find(console::kRegisterServerExport, module.register_);
    find(console::kUnregisterServerExport, module.unregister_);
    if (!error.empty()) {
        module.library_.close();
        return std::nullopt;
    }
    // Looked up without find, so that its absence leaves a null pointer and no error.
    module.set_desktop_ = reinterpret_cast<console::SetDesktopFunction*>(
        module.library_.find(std::string(console::kSetDesktopExport).c_str()));
    return module;
}

// Leaves an empty library in the source, so that only the new object holds the loaded one that the
// copied function pointers point into.
Module::Module(Module&& other) noexcept
    : path_(std::move(other.path_)),
      library_(std::exchange(other.library_, platform::Library())),
      can_unload_(other.can_unload_),
      get_class_object_(other.get_class_object_),
      register_(other.register_),
      unregister_(other.unregister_),
      set_desktop_(other.set_desktop_) {}

console::Result Module::class_object(const console::Guid& class_id, console::ClassObject*& out) const {
    out = nullptr;
    return get_class_object_(class_id, &out);
}

std::string result_text(console::Result result) {
    // Needs 11 of the 16 bytes: "0x", eight digits and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(result));
    return text;
}

}  // namespace tarv::tarvcon
