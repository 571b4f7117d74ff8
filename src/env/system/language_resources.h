#pragma once

// Which language library a window program takes its texts, menus and dialogs from: "res", the program's three-letter
// code, a language code and ".so" in its resource directory (resTVN30.so for German), or its own English resources
// when the language is English or no fitting library is there. The language is the registry's value "Language" (the
// current user's first), else that of the locale, as Windows numbers it. A library must carry the program's
// "ResourceVersion" (env/system/version_records.h). With the registry's "DebugWRT" on, every fall-back to English
// is reported as an event.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/library.h"

namespace tarv {

/// The Windows number of a locale such as "de_CH.UTF-8" or "de", 0x0409 for "C" and "POSIX", 0 for an unknown one.
uint32_t wrt_locale_id(std::string_view locale);
/// That of this process's messages: LC_ALL, else LC_MESSAGES, else LANG.
uint32_t wrt_user_language();

/// The two characters of a locale's language: "30" for 0x0407. Nothing when the table does not know it.
std::string_view wrt_known_language_code(uint32_t locale_id);
/// As above, with English ("20") for an unknown locale, which is reported when `debug` is on.
std::string wrt_language_code(uint32_t locale_id, bool debug = false);

/// What the selection keeps between calls. A program has one (`wrt_state`); a test may make its own.
class LanguageSelection {
public:
    /// An empty directory is ignored; a slash is appended where it is missing.
    void set_resource_dir(std::string_view directory);
    const std::string& resource_dir() const { return resource_dir_; }
    void set_resource_version(std::string_view version) { resource_version_ = version; }

    /// The path of the language file to use, or empty for the module's own resources.
    std::string language_resource_path(std::string_view prefix, std::string_view module, std::string_view extension);
    std::string resource_dll_path(std::string_view module) {
        return language_resource_path("res", module, kLibraryExtension);
    }
    std::string help_file_path(std::string_view module) { return language_resource_path("hlp", module, "chm"); }

    /// A language other than empty and English wins over the registry's and the locale's for this one load. The
    /// library loaded before is released only when another one is to be loaded. Null when none is loaded.
    const platform::Library* load_resource_dll(std::string_view module, std::string_view language = {});
    void free_resource_dll();
    const platform::Library* resource_dll() const { return resource_dll_ ? &resource_dll_ : nullptr; }

    bool debug() const { return debug_; }

    static constexpr std::string_view kLibraryExtension = "so";

private:
    void read_registry();
    void report(const std::string& text) const;

    std::string resource_dir_;
    std::string resource_version_;
    std::string language_override_;
    bool debug_ = false;
    platform::Library resource_dll_;
};

LanguageSelection& wrt_state();

inline std::string wrt_resource_dll_path(std::string_view module) {
    return wrt_state().resource_dll_path(module);
}
inline std::string wrt_help_file_path(std::string_view module) {
    return wrt_state().help_file_path(module);
}
inline void wrt_set_resource_dir(std::string_view directory) {
    wrt_state().set_resource_dir(directory);
}
inline void wrt_set_resource_version(std::string_view version) {
    wrt_state().set_resource_version(version);
}
inline const platform::Library* wrt_load_resource_dll(std::string_view module, std::string_view language = {}) {
    return wrt_state().load_resource_dll(module, language);
}
inline void wrt_free_resource_dll() {
    wrt_state().free_resource_dll();
}

}  // namespace tarv
