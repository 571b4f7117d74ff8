#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// Resources are a program's named, typed settings. A module declares a table whose rows point at its own variables:
//
//     al_resource table[] = {
//         {.name = "timeslice", .value = &timeslice, .default_text = "1000", .flags = kResourceFromEnv},
//     };
//
// A value comes from the default, then lib/defaults/all, the program's defaults file and the user file; an
// environment variable, where allowed, wins over each of them.

namespace tarv {

inline constexpr uint32_t kResourceOctal = 0x400;
inline constexpr uint32_t kResourceHex = 0x800;
inline constexpr uint32_t kResourceNoUnescape = 0x1000;
inline constexpr uint32_t kResourceFromEnv = 0x2000;
inline constexpr uint32_t kResourceWasSet = 0x4000;  // by something other than its default
inline constexpr uint32_t kResourceChangeable = 0x8000;
inline constexpr uint32_t kResourceReserved = 0x10000;  // a free row for ldres_add_resource
inline constexpr uint32_t kResourceExport = 0x20000;
inline constexpr uint32_t kResourceExportWhenSet = 0x40000;
inline constexpr uint32_t kResourceExported = 0x80000;  // the variable holds only our own default

struct al_resource {
    /// `char` takes the text's first character, `uint8_t` a number. A resource without a variable needs `convert`.
    using Variable = std::variant<std::monostate, char*, uint8_t*, int16_t*, int32_t*, uint32_t*, int64_t*, uint64_t*,
                                  float*, double*, std::string*>;

    std::string name{};
    Variable value{};
    const char* default_text = nullptr;
    uint32_t flags = 0;
    /// Null for the name in upper case; empty for no variable.
    const char* env_name = nullptr;
    /// The most characters that a text keeps; 0 for no limit.
    size_t max_length = 0;
    /// Takes the place of the built-in conversion.
    std::function<void(al_resource& resource, std::string_view text)> convert{};
    /// Called after every change at run time; a negative result makes the change fail.
    std::function<int()> on_change{};

    bool was_set() const { return (flags & kResourceWasSet) != 0; }
};

/// Where a function takes a table, an empty one stands for all registered tables.
using ResourceTable = std::span<al_resource>;

/// Registers a table that lives as long as the process, its exit handlers included (one that forgets the process's
/// state walks it), and applies its defaults. There is room for five.
void ldres_register_table(ResourceTable table);
/// For a table that does not: takes it out of the registry again.
void ldres_unregister_table(ResourceTable table);

/// Reads a resource file: "@path", or a name below the root. Returns how many lines set a resource, or -1.
int ldres_load_file(std::string_view name, ResourceTable table = {});
/// The same, and a name that no table declares becomes a text resource.
int ldres_load_allow_undefined(std::string_view name);
/// Once: registers the user's table, and reads lib/defaults/all and the program's own defaults.
void ldres_load_defaults();

// The next six return 0 or -1.

/// `convert` false bypasses the resource's own conversion function.
int ldres_set_resource(al_resource& resource, std::string_view text, bool convert = true);
int ldres_insert_undefined(std::string_view name, std::string_view text, bool convert = true);
int ldres_add_resource(const al_resource& resource, ResourceTable table = {});
/// Allows the resource to be changed at run time.
int ldres_change_resource(std::string_view name, std::function<int()> on_change, ResourceTable table = {});
/// Applies commands such as "DEBUG_LEVEL+02000 QRV_LOCALE='x y'": '=' sets, '+' adds bits and '-' clears them.
int ldres_update(std::string_view commands, ResourceTable table = {});
int ldres_change_by_env(std::string_view env_name, std::string_view value, char operation);

enum class ResourceKey { kName, kEnvName };

al_resource* ldres_find(ResourceTable table, std::string_view name, ResourceKey key = ResourceKey::kName);
/// Searches the registered tables, and then the undefined resources.
al_resource* ldres_find_all(std::string_view name, ResourceKey key = ResourceKey::kName);

/// The value as text; nothing for an unknown name or a resource without a variable.
std::optional<std::string> ldres_get_value(const al_resource& resource);
std::optional<std::string> ldres_get_value(ResourceTable table, std::string_view name);
std::optional<std::string> ldres_get_value_by_name(std::string_view name);

/// Lists the registered resources with their defaults on standard error.
void ldres_print_resources();

std::string ldres_env_name(const al_resource& resource);
/// The value of the resource's environment variable, when that may override it.
std::optional<std::string> ldres_env_value(const al_resource& resource);

/// What resource files call a program.
std::string al_class_name(std::string_view program);

/// The leading integer of `text`, in the radix that a resource's `flags` ask for.
int64_t ldres_to_integer(std::string_view text, uint32_t flags);
uint64_t ldres_to_unsigned(std::string_view text, uint32_t flags);

}  // namespace tarv
