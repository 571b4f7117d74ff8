// Permission levels and the keys under which a role holds them. Client and driver search the same keys in one order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

/// The table, prefix or "*" that a key begins with.
std::string_view perm_key_table(std::string_view key);
/// The column between the point and the colon of a key; empty for a table's key.
std::string_view perm_key_column(std::string_view key);

}  // namespace tarv
