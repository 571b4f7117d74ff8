// Permission levels and the keys under which a role holds them. Client and driver search the same keys in one order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "db/common/names.h"
#include "env/users/roles.h"

namespace tarv {

/// A higher level includes the lower ones, up to kPermDelete; the values beyond it are answers only.
enum PermissionLevel : int8_t {
    kPermUndecided = 0,  // no condition held: the next key decides
    kPermNone = 1,
    kPermRead = 2,
    kPermModify = 4,
    kPermWrite = 8,
    kPermDelete = 16,       // and the table operations
    kPermAll = 30,          // the superuser's
    kPermConditional = 32,  // there is a condition, but no row to test it on
    kPermNoField = 64,      // the field has no permission of its own
};

/// The level of a role file's letter: D, W, M or R; kPermNone for any other.
PermissionLevel perm_level_of_letter(char letter);

/// The kinds of key, from the most specific to the most general: the order in which they are tried.
enum PermissionKeyLevel : int {
    kKeyFieldCompanyCondition = 1,
    kKeyFieldCondition,
    kKeyFieldCompany,
    kKeyField,
    kKeyTableCompanyCondition,
    kKeyTableCondition,
    kKeyTableCompany,
    kKeyTable,
    kKeyModuleCompany,
    kKeyModule,
    kKeyPackageCompany,
    kKeyPackage,
    kKeyAllCompany,
    kKeyAll,

    kFirstFieldKey = kKeyFieldCompanyCondition,
    kLastFieldKey = kKeyField,
    kFirstTableKey = kKeyTableCompanyCondition,
    kLastTableKey = kKeyAll,
};

/// Ends the key of a permission that has a condition.
inline constexpr char kConditionKeyMark = 'c';

/// The key of a table or a full column name at one level, such as "tccom001:100c" or "tc:*".
/// An unknown level is logged and gives the name itself.
std::string convert_name_for_level(std::string_view name, int compnr, int level);

/// The command under which a driver checks the reading of a row.
inline constexpr int kPermissionToRead = 26;

/// The level that a command needs: kPermissionToRead, a row command that changes a row (DB_INSERT, DB_UPDATE,
/// DB_DELETE, or their buffered actions), or a table command that changes or locks a table (T_CRTBL, T_CLTBL,
/// T_DRTBL, T_LOCK, T_ALTER). Nothing for any other.
std::optional<PermissionLevel> perm_level_needed(int command);

// The rule by which client and driver decide what the user's roles allow.

/// The level that the alternatives under one key give. The first decides alone when it has no condition. Otherwise it
/// is `untestable` when there is no row to test the conditions on, else the highest of those whose condition `holds`,
/// where one without a condition always holds, and kPermUndecided when none does.
template <typename Entry, typename Holds>
PermissionLevel perm_choose(std::span<const Entry> alternatives, PermissionLevel Entry::*level, bool testable,
                            PermissionLevel untestable, Holds holds) {
    if (alternatives.empty()) return kPermUndecided;
    const Entry& first = alternatives.front();
    if (!first.condition) return first.*level;
    if (!testable) return untestable;
    PermissionLevel best = kPermUndecided;
    for (const Entry& entry : alternatives) {
        if (entry.*level > best && (!entry.condition || holds(entry))) best = entry.*level;
    }
    return best;
}

/// A level that decides: nothing for kPermUndecided.
inline std::optional<PermissionLevel> perm_decided(PermissionLevel level) {
    return level != kPermUndecided ? std::optional(level) : std::nullopt;
}

/// What the first of the keys from `first` to `last` that decides says: `level_at(key)` is the level at one key, or
/// nothing when the key leaves the decision to the next. Nothing when no key decides.
template <typename LevelAt>
std::optional<PermissionLevel> perm_first_decision(int first, int last, LevelAt level_at) {
    for (int key = first; key <= last; ++key) {
        if (const std::optional<PermissionLevel> level = level_at(key)) return level;
    }
    return std::nullopt;
}

/// The level that the user's table roles give in the physical company and, when the logical one differs, in both:
/// the smaller of the best in each, where two roles may give the two. `level_of(role, compnr)` is one role's level;
/// a company's walk ends once it has `enough`, and all ends when both have.
template <typename LevelOf>
PermissionLevel perm_level_in_both(Compnr logical, Compnr physical, PermissionLevel enough, LevelOf level_of) {
    const bool mapped = logical != physical;
    PermissionLevel in_physical = kPermNone;
    PermissionLevel in_logical = kPermNone;
    for (al_role& role : role_get(RoleType::kTable)) {
        if (in_physical < enough) in_physical = std::max(in_physical, level_of(role, physical));
        if (mapped && in_logical < enough) in_logical = std::max(in_logical, level_of(role, logical));
        if (in_physical >= enough && (!mapped || in_logical >= enough)) break;
    }
    return mapped ? std::min(in_physical, in_logical) : in_physical;
}

/// The table, prefix or "*" that a key begins with.
std::string_view perm_key_table(std::string_view key);
/// The column between the point and the colon of a key; empty for a table's key.
std::string_view perm_key_column(std::string_view key);

}  // namespace tarv
