#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/host.h"
#include "platform/library.h"

namespace tarv::tarvcon {

/// The snap-in class that the console opens.
inline constexpr std::string_view kSnapInClass = "{24D09955-D009-11D1-8105-00805FF98CCF}";

/// The module registered for a class: the default value of InprocServer32 under the class's key
/// SOFTWARE\Classes\CLSID\{class} of the machine. Nothing when the class is not registered.
std::optional<std::string> registered_module(std::string_view class_id);

/// A loaded module of the console and its four exports. It stays loaded for the rest of the process: the console
/// ends when its window closes, and a module unloaded before would take its own never-freed state with it.
class Module {
public:
    /// Nothing, with the reason in `error`, when the file cannot be loaded or lacks an export.
    static std::optional<Module> load(const std::string& path, std::string& error);

    Module(Module&& other) noexcept;
    Module& operator=(Module&&) = delete;

    const std::string& path() const { return path_; }
    console::Result register_server() const { return register_(); }
    console::Result unregister_server() const { return unregister_(); }
    console::Result class_object(const console::Guid& class_id, console::ClassObject*& out) const;
    /// Whether the module holds no objects any more.
    bool can_unload() const { return can_unload_() == console::Result::ok; }
    /// Gives the module the host's desktop, or takes it back with nothing; a module without the export keeps none.
    void set_desktop(console::Desktop* desktop) const {
        if (set_desktop_) set_desktop_(desktop);
    }

private:
    Module() = default;

    std::string path_;
    platform::Library library_;
    console::CanUnloadNowFunction* can_unload_ = nullptr;
    console::GetClassObjectFunction* get_class_object_ = nullptr;
    console::RegisterServerFunction* register_ = nullptr;
    console::UnregisterServerFunction* unregister_ = nullptr;
    console::SetDesktopFunction* set_desktop_ = nullptr;
};

/// "0x80004001" for a result.
std::string result_text(console::Result result);

}  // namespace tarv::tarvcon
