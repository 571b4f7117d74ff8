#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

// The print program's settings in the registry, below Software\Tarv\Prenvo of the machine hive (kept by an
// administrator for everybody) and of the user hive (the user's own overrides). A `key` is a subkey path below that,
// such as "Fonts" or "Bins\laser"; a `name` is a value's name. Keys are opened for each call and never kept.
//
// A read starts in the hive of the mode: in the user's mode it goes on to the machine hive when the user hive has no
// such value. A user's value of the text kMachineValueHidden hides the machine's value of that name.

namespace tarv::print {

inline constexpr std::string_view kApplicationKey = "Software\\Tarv\\Prenvo";
inline constexpr std::string_view kMachineValueHidden = "__ignore_HKLM__";

/// Which hive the settings are read from first and written to.
enum class SettingsHive : int {
    kUnchosen = 0,  // resolved at the next access from whether per-user settings are preferred
    kMachine = 1,
    kUser = 2,
};

class SettingsStore {
public:
    /// `is_administrator` says whether this process may change the machine's settings; it is asked once.
    explicit SettingsStore(std::function<bool()> is_administrator = {});

    /// Reads "UseUserSpecifics" from the user hive first, as the program does at its start.
    void load_use_user_specifics() { use_user_specifics_ = ReadUseUserSpecifics(); }
    bool use_user_specifics() const { return use_user_specifics_; }

    /// A DWORD value; a value of another type that is found ends the lookup with `fallback`.
    uint32_t GetSettingInt(std::string_view key, std::string_view name, uint32_t fallback);
    /// The value's text up to its first NUL; empty when it is not found or hidden.
    std::string GetSettingString(std::string_view key, std::string_view name);

    /// Both write into the hive of the mode. Without a name, WriteSettingString deletes the key, unless keys lie below
    /// it (ENOTEMPTY); without a text it reverts the value.
    platform::Status WriteSettingInt(std::string_view key, std::string_view name, uint32_t number);
    platform::Status WriteSettingString(std::string_view key, std::optional<std::string_view> name,
                                        std::optional<std::string_view> text);
    /// In the user's mode hides the machine's value from now on; in the machine's mode deletes it.
    platform::Status RevertSetting(std::string_view key, std::string_view name);
    /// Deletes the user's own value, whatever the mode, so that the machine's is in force again.
    platform::Status RemoveUserSetting(std::string_view key, std::string_view name);

    /// Whether the value is set along the lookup chain, and not hidden.
    bool IsSettingSet(std::string_view key, std::string_view name);
    /// Whether the user hive holds the value (hidden ones too); only in the user's mode.
    bool HasUserSetting(std::string_view key, std::string_view name);
    /// Whether the hive of the mode may be written.
    bool CanWriteSettings();

    /// Flips the preference for per-user settings and stores it in the user hive.
    platform::Status ToggleUserSpecifics();
    bool ReadUseUserSpecifics();

    /// Returns the mode as it was, unresolved, for the caller to put back.
    SettingsHive SetSettingsHive(SettingsHive hive);
    /// The mode, resolved.
    SettingsHive GetSettingsHive();

    /// Whether the per-user preference is set; the mode is resolved from it again at the next access.
    void set_use_user_specifics(bool on) { use_user_specifics_ = on; }

private:
    SettingsHive resolved();
    bool may_write(SettingsHive hive);

    std::function<bool()> is_administrator_;
    std::optional<bool> administrator_;
    SettingsHive hive_ = SettingsHive::kUnchosen;
    bool use_user_specifics_ = true;
};

/// Addresses one hive for as long as it lives, whatever the mode, and puts the mode back.
class SettingsHiveScope {
public:
    SettingsHiveScope(SettingsStore& store, SettingsHive hive) : store_(store), saved_(store.SetSettingsHive(hive)) {}
    ~SettingsHiveScope() { store_.SetSettingsHive(saved_); }
    SettingsHiveScope(const SettingsHiveScope&) = delete;
    SettingsHiveScope& operator=(const SettingsHiveScope&) = delete;

private:
    SettingsStore& store_;
    SettingsHive saved_;
};

}  // namespace tarv::print
