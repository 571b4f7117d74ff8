/*
 * Builds and takes apart the text keys under which permissions are held, and translates letters
 * and commands into levels. A key consists of a name or its prefix, a company or "*", and a mark
 * if there is a condition. The table of key forms drives the building, so the search order and the
 * spelling of the keys depend on its rows.
 */
#include "db/common/permission.h"

#include "db/common/commands.h"
#include "db/common/names.h"
#include "env/log/log.h"
#include "util/strings.h"

namespace tarv {
namespace {

// As a substr length this takes the name as it is, so the caller passes a column name for the
// field levels and a table name for the table levels.
constexpr size_t kWholeName = std::string_view::npos;
constexpr size_t kAnyName = 0;

struct KeyForm {
    size_t name_length;
    bool per_company;
    bool conditional;
};

// The rows follow PermissionKeyLevel, whose values start at 1; a level added or moved there needs
// the same change here.
constexpr KeyForm kKeyForms[kKeyAll] = {
    {kWholeName, true, true},  // field
    {kWholeName, false, true},          {kWholeName, true, false},
    {kWholeName, false, false},         {kWholeName, true, true},  // table
    {kWholeName, false, true},          {kWholeName, true, false},
    {kWholeName, false, false},         {kModuleNameLength, true, false},   // module
    {kModuleNameLength, false, false},  {kPackageCodeLength, true, false},  // package
    {kPackageCodeLength, false, false}, {kAnyName, true, false},            // everything
    {kAnyName, false, false},
};

}  // namespace

PermissionLevel perm_level_of_letter(char letter) {
    switch (letter) {
        case 'D': return kPermDelete;
        case 'W': return kPermWrite;
        case 'M': return kPermModify;
        case 'R': return kPermRead;
        default: return kPermNone;
    }
}

std::string convert_name_for_level(std::string_view name, int compnr, int level) {
    if (level < kFirstFieldKey || level > kLastTableKey) {
        log_mesg("convert_name_for_level", 0, "Wrong level ('%d') specified", level);
        return std::string(name);
    }
    // For "tccom001" and company 100, level 5 gives "tccom001:100c", level 9 "tccom:100" and level
    // 12 "tc:*".
    const KeyForm& form = kKeyForms[level - kFirstFieldKey];
    std::string key(form.name_length == kAnyName ? "*" : name.substr(0, form.name_length));
    key += form.per_company ? formatted(":%03d", compnr) : ":*";
    if (form.conditional) key += kConditionKeyMark;
    return key;
}

std::string_view perm_key_table(std::string_view key) {
    return key.substr(0, key.find_first_of(".:"));
}

std::string_view perm_key_column(std::string_view key) {
    // Cutting at the colon first confines the search for the point to the name:
    // "tccom001.item:100c" gives "item".
    const std::string_view name = key.substr(0, key.find(':'));
    const size_t point = name.find('.');
    return point == std::string_view::npos ? std::string_view() : name.substr(point + 1);
}

std::optional<PermissionLevel> perm_level_needed(int command) {
    switch (command) {
        case kPermissionToRead: return kPermRead;
        case DB_UPDATE:
        case DB_BUFFERED_UPDATE: return kPermModify;
        case DB_INSERT:
        case DB_BUFFERED_INSERT: return kPermWrite;
        case DB_DELETE:
        case DB_BUFFERED_DELETE:
        case T_CRTBL:
        case T_CLTBL:
        case T_DRTBL:
        case T_LOCK:
        case T_ALTER: return kPermDelete;
        default: return std::nullopt;
    }
}

}  // namespace tarv
