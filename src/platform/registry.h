#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/result.h"

// The registry: typed values under keys such as SOFTWARE\Tarv\Qrv. Names ignore case. Each hive is a text file in
// the directory $TARV_REGISTRY; without that variable, in /etc/tarv and (the user's) in ~/.config/tarv.

namespace tarv::platform {

enum class Hive { kMachine, kMachine32, kUser };

/// A text whose %NAME% references are meant to be expanded.
struct ExpandableText {
    std::string text;
    bool operator==(const ExpandableText&) const = default;
};

using RegistryData = std::variant<std::string, ExpandableText, uint32_t, uint64_t, std::vector<std::string>>;

struct RegistryValue {
    std::string name;
    RegistryData data;
};

/// The contents of a hive at one moment.
class RegistryTree {
public:
    /// Nothing when `text` is not what `to_text` writes.
    static std::optional<RegistryTree> parse(std::string_view text);
    std::string to_text() const;

    bool has_key(std::string_view key) const;
    /// The names of the keys directly below `key`, sorted.
    std::vector<std::string> subkeys(std::string_view key) const;
    /// In the order in which they were first set.
    std::vector<RegistryValue> values(std::string_view key) const;
    const RegistryData* find(std::string_view key, std::string_view name) const;

    /// Both make the key and those above it.
    void create_key(std::string_view key);
    void set(std::string_view key, std::string_view name, RegistryData data);

    /// Both return whether there was anything to remove. A key goes with all below it.
    bool remove_value(std::string_view key, std::string_view name);
    bool remove_key(std::string_view key);

private:
    struct Key {
        std::string path;
        std::vector<RegistryValue> values;
    };

    std::map<std::string, Key> keys_;  // by folded path
};

/// A hive without a file is empty; one whose file is damaged gives EILSEQ.
Result<RegistryTree> read_registry(Hive hive);

/// Reads the hive, lets `change` work on it, and stores it unless that fails. Other writers wait meanwhile, and
/// readers see all of the change or none.
Status update_registry(Hive hive, const std::function<Status(RegistryTree&)>& change);

bool may_write_registry(Hive hive);
std::string registry_path(Hive hive);

}  // namespace tarv::platform
