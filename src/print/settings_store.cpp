/*
 * Reads, writes and deletes single registry values in the user and machine hives, with hive_
 * deciding where a lookup starts and where a write lands. A read walks from the resolved hive
 * along next_in_chain until a value answers it. A write goes to the resolved hive once may_write
 * has agreed, except in RemoveUserSetting, which addresses the user hive directly. A user value
 * holding kMachineValueHidden ends the walk, so it masks a machine value without changing it.
 * SettingsHiveScope swaps hive_ for a while and depends on getting the raw member back.
 */
#include "print/settings_store.h"

#include <cerrno>
#include <variant>

#include "env/settings/registry.h"
#include "platform/registry.h"

namespace tarv::print {

using platform::Error;
using platform::Hive;
using platform::RegistryData;
using platform::RegistryTree;
using platform::Status;

namespace {

constexpr uint32_t kQueryBufferBytes = 4;  // a DWORD's room

// Anything but kMachine becomes the user hive, kUnchosen included, so callers pass a hive that is
// already resolved.
Hive platform_hive(SettingsHive hive) {
    return hive == SettingsHive::kMachine ? Hive::kMachine : Hive::kUser;
}

// An empty key addresses the application key itself, without a trailing backslash.
std::string key_path(std::string_view key) {
    std::string path(kApplicationKey);
    if (!key.empty()) path.append("\\").append(key);
    return path;
}

/// The next hive of the lookup chain: the machine's after the user's, then none.
SettingsHive next_in_chain(SettingsHive hive) {
    return hive == SettingsHive::kUser ? SettingsHive::kMachine : SettingsHive::kUnchosen;
}

// The result is a copy because the tree that was searched is local to this call. A hive that
// cannot be read gives the same answer as a missing value, so lookups simply go on to the next
// hive.
std::optional<RegistryData> read_value(SettingsHive hive, std::string_view key, std::string_view name) {
    const auto tree = platform::read_registry(platform_hive(hive));
    if (!tree) return std::nullopt;
    const RegistryData* data = tree->find(key_path(key), name);
    if (!data) return std::nullopt;
    return *data;
}

uint32_t utf16_units(std::string_view text) {
    uint32_t units = 0;
    for (const unsigned char byte : text) {
        // UTF-8 continuation bytes are skipped, so each character counts once at its lead byte. A
        // four-byte character such as F0 9F 98 80 counts twice, as UTF-16 needs two units for it.
        if ((byte & 0xC0) != 0x80) ++units;
        if (byte >= 0xF0) ++units;  // a surrogate pair
    }
    return units;
}

/// The size that the registry reports for the value, in bytes of UTF-16 text where it holds text.
uint32_t stored_size(const RegistryData& data) {
    struct Sizes {
        // The closing NUL is counted: "a" takes (1 + 1) * 2 = 4 bytes and "ab" takes 6. A list of
        // texts adds one more NUL at its end, so a list holding just "ab" takes 2 + 6 = 8.
        uint32_t operator()(const std::string& text) const { return (utf16_units(text) + 1) * 2; }
        uint32_t operator()(const platform::ExpandableText& text) const { return (utf16_units(text.text) + 1) * 2; }
        uint32_t operator()(uint32_t) const { return 4; }
        uint32_t operator()(uint64_t) const { return 8; }
        uint32_t operator()(const std::vector<std::string>& texts) const {
            uint32_t size = 2;
            for (const std::string& text : texts) size += (utf16_units(text) + 1) * 2;
            return size;
        }
    };
    return std::visit(Sizes{}, data);
}

void append_unit(std::string& text, uint16_t unit) {
    // Units are converted one at a time, so half of a surrogate pair has no character of its own
    // and becomes U+FFFD.
    const uint32_t code = unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit;
    if (code < 0x80) {
        text.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        text.push_back(static_cast<char>(0xC0 | code >> 6));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xE0 | code >> 12));
        text.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

/// A number's bytes read as UTF-16 text, as a text query of a binary value gives them.
std::string number_as_text(uint64_t number, int units) {
    std::string text;
    for (int i = 0; i < units; ++i) {
        // The low 16 bits come first, as in little-endian memory: 0x00420041 gives 0x41, then
        // 0x42, hence "AB". The number 0 gives an empty text.
        const auto unit = static_cast<uint16_t>(number >> (16 * i));
        if (unit == 0) break;
        append_unit(text, unit);
    }
    return text;
}

std::string cut_at_nul(std::string_view text) {
    // Without a NUL, find returns npos and substr keeps the whole text.
    return std::string(text.substr(0, text.find('\0')));
}

/// The value as a text query reads it: up to its first NUL.
std::string raw_text(const RegistryData& data) {
    struct Texts {
        std::string operator()(const std::string& text) const { return cut_at_nul(text); }
        std::string operator()(const platform::ExpandableText& text) const { return cut_at_nul(text.text); }
        std::string operator()(uint32_t number) const { return number_as_text(number, 2); }
        std::string operator()(uint64_t number) const { return number_as_text(number, 4); }
        std::string operator()(const std::vector<std::string>& texts) const {
            return texts.empty() ? std::string() : cut_at_nul(texts.front());
        }
    };
    return std::visit(Texts{}, data);
}

// Matches the whole plain text exactly; a number, a list or an expandable text is no marker here.
bool is_marker(const RegistryData& data) {
    const auto* text = std::get_if<std::string>(&data);
    return text && *text == kMachineValueHidden;
}

Status change_hive(SettingsHive hive, const std::function<Status(RegistryTree&)>& change) {
    return platform::update_registry(platform_hive(hive), change);
}

}  // namespace

// An empty function cannot be called, so it is replaced by reg_is_admin. Nothing is asked yet; the
// first access check on the machine hive does that.
SettingsStore::SettingsStore(std::function<bool()> is_administrator)
    : is_administrator_(is_administrator ? std::move(is_administrator) : std::function<bool()>(reg_is_admin)) {}

SettingsHive SettingsStore::resolved() {
    // The choice is kept in hive_, so the preference is consulted only while hive_ is kUnchosen.
    if (hive_ == SettingsHive::kUnchosen) hive_ = use_user_specifics_ ? SettingsHive::kUser : SettingsHive::kMachine;
    return hive_;
}

bool SettingsStore::may_write(SettingsHive hive) {
    // The user hive needs no administrator, so the question is not even asked for it. For the
    // machine hive the first answer is cached and serves later calls.
    if (hive != SettingsHive::kMachine) return true;
    if (!administrator_) administrator_ = is_administrator_();
    return *administrator_;
}

uint32_t SettingsStore::GetSettingInt(std::string_view key, std::string_view name, uint32_t fallback) {
    for (SettingsHive hive = resolved(); hive != SettingsHive::kUnchosen; hive = next_in_chain(hive)) {
        const auto data = read_value(hive, key, name);
        if (!data) continue;
        // The query's buffer holds a DWORD: a longer value is found only when it is a text.
        const bool found = stored_size(*data) <= kQueryBufferBytes || std::holds_alternative<std::string>(*data);
        // A value too long for the query is passed over as if it were missing: with a 64-bit
        // number in the user hive and the DWORD 3 in the machine hive, the result is 3.
        if (!found) continue;
        const auto* number = std::get_if<uint32_t>(&*data);
        // Text lands here and gives the fallback without a look at the machine hive. This is also
        // how the hiding marker works for numbers, since it is a text.
        return number ? *number : fallback;
    }
    return fallback;
}

std::string SettingsStore::GetSettingString(std::string_view key, std::string_view name) {
    for (SettingsHive hive = resolved(); hive != SettingsHive::kUnchosen; hive = next_in_chain(hive)) {
        const auto data = read_value(hive, key, name);
        if (!data) continue;
        std::string text = raw_text(*data);
        // The marker returns at once instead of continuing, otherwise the machine's value that it
        // hides would be found next. An empty text in the user hive ends the walk in the same way.
        return text == kMachineValueHidden ? std::string() : text;
    }
    return {};
}

Status SettingsStore::WriteSettingInt(std::string_view key, std::string_view name, uint32_t number) {
    const SettingsHive hive = resolved();
    if (!may_write(hive)) return Error{EACCES};
    return change_hive(hive, [&](RegistryTree& tree) {
        tree.set(key_path(key), name, number);
        return Status();
    });
}

Status SettingsStore::WriteSettingString(std::string_view key, std::optional<std::string_view> name,
                                         std::optional<std::string_view> text) {
    // A name without a text is settled here, so the code below may dereference text whenever there
    // is a name. With no name, a given text is ignored and the key is deleted.
    if (name && !text) return RevertSetting(key, *name);
    const SettingsHive hive = resolved();
    if (!may_write(hive)) return Error{EACCES};
    return change_hive(hive, [&](RegistryTree& tree) {
        if (!name) {
            // A key that holds keys of its own stays, as a deletion of one key never takes those below it (the
            // devices' settings below a general key); a key that is not there cannot be deleted either.
            if (!tree.has_key(key_path(key))) return Status(Error{ENOENT});
            if (!tree.subkeys(key_path(key)).empty()) return Status(Error{ENOTEMPTY});
            tree.remove_key(key_path(key));
            return Status();
        }
        tree.set(key_path(key), *name, std::string(*text));
        return Status();
    });
}

Status SettingsStore::RevertSetting(std::string_view key, std::string_view name) {
    const SettingsHive hive = resolved();
    if (!may_write(hive)) return Error{EACCES};
    return change_hive(hive, [&](RegistryTree& tree) {
        // Deleting the user's value would let the machine's show through again, so a marker is
        // stored in its place. The machine hive is last in the chain and has nothing below it to
        // hide, so there the value is removed.
        if (hive == SettingsHive::kUser)
            tree.set(key_path(key), name, std::string(kMachineValueHidden));
        else
            tree.remove_value(key_path(key), name);
        return Status();
    });
}

Status SettingsStore::RemoveUserSetting(std::string_view key, std::string_view name) {
    // A key that is not there holds nothing to remove; a value that is not in the key is a deletion that fails.
    const auto tree = platform::read_registry(Hive::kUser);
    // A user hive that cannot be read counts as one without the key, and the call succeeds without
    // writing.
    if (!tree || !tree->has_key(key_path(key))) return Status();
    if (!tree->find(key_path(key), name)) return Status(Error{ENOENT});
    return change_hive(SettingsHive::kUser, [&](RegistryTree& tree) {
        tree.remove_value(key_path(key), name);
        return Status();
    });
}

bool SettingsStore::IsSettingSet(std::string_view key, std::string_view name) {
    for (SettingsHive hive = resolved(); hive != SettingsHive::kUnchosen; hive = next_in_chain(hive)) {
        const auto data = read_value(hive, key, name);
        if (!data) continue;
        // The first value found decides. A marker in the user hive answers false even if the
        // machine hive holds the value, while the same text in the machine hive counts as set.
        return !(hive == SettingsHive::kUser && is_marker(*data));
    }
    return false;
}

bool SettingsStore::HasUserSetting(std::string_view key, std::string_view name) {
    return resolved() == SettingsHive::kUser && read_value(SettingsHive::kUser, key, name).has_value();
}

bool SettingsStore::CanWriteSettings() {
    const SettingsHive hive = resolved();
    return may_write(hive) && platform::may_write_registry(platform_hive(hive));
}

Status SettingsStore::ToggleUserSpecifics() {
    // The scope sends the write to the user hive even in the machine's mode, so no administrator
    // is needed. It puts hive_ back on return, after the write.
    const SettingsHiveScope user(*this, SettingsHive::kUser);
    // A write that fails still changes the mode until the program ends.
    use_user_specifics_ = !use_user_specifics_;
    return WriteSettingInt("Settings", "UseUserSpecifics", use_user_specifics_ ? 1 : 0);
}

bool SettingsStore::ReadUseUserSpecifics() {
    const SettingsHiveScope user(*this, SettingsHive::kUser);
    // The lookup starts at the user's value, goes on to the machine's, and ends with 1, so
    // per-user settings are preferred where neither hive says otherwise.
    return GetSettingInt("Settings", "UseUserSpecifics", 1) != 0;
}

SettingsHive SettingsStore::SetSettingsHive(SettingsHive hive) {
    // The raw member is returned, not resolved(): a scope entered while the hive was kUnchosen
    // must restore exactly that, or the hive would stay fixed afterwards.
    const SettingsHive previous = hive_;
    hive_ = hive;
    return previous;
}

SettingsHive SettingsStore::GetSettingsHive() {
    return resolved();
}

}  // namespace tarv::print
