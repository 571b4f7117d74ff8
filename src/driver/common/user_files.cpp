#include "driver/common/user_files.h"

#include <algorithm>

#include "driver/common/errors.h"
#include "driver/common/info_files.h"
#include "driver/common/log.h"
#include "driver/common/server_property.h"
#include "env/log/log.h"
#include "env/users/password.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

// So many characters always belong to an enciphered password, colons among them.
constexpr size_t kMinPasswordField = 32;

struct UserEntry {
    std::string_view database_user;
    std::string_view password;
    std::string_view group;
};

/// `fields` is what follows the entry's name.
std::optional<UserEntry> qdb_parse_user_line(std::string_view fields) {
    const std::string_view database_user = take_field(fields, ':');
    const size_t password_end = fields.find(':', kMinPasswordField);
    if (password_end == std::string_view::npos) return std::nullopt;
    std::string_view rest = fields.substr(password_end + 1);
    return UserEntry{database_user, fields.substr(0, password_end), take_field(rest, ':')};
}

std::optional<std::string> deciphered(std::string_view field) {
    if (field.size() < kMinPasswordField) return std::nullopt;
    CipherResult password = user_pwd_decrypt(field, kCryptPlain);
    return password ? std::optional(std::move(password.text)) : std::nullopt;
}

/// Calls `parse` with what follows the name in the first entry of `name`.
template <class Parse>
InfoLookup find_entry(const std::string& path, std::string_view name, Parse parse) {
    const std::optional<std::string> text = qdb_read_info_file(path);
    if (!text) return InfoLookup::kError;
    for (std::string_view line : info_file_entries(*text)) {
        if (take_field(line, ':') != name) continue;
        if (parse(line)) return InfoLookup::kFound;
        dbs_errno = E_QDM_SECURITY;
        return InfoLookup::kError;
    }
    return InfoLookup::kNotFound;
}

bool is_specified(InfoLookup lookup, const char* what, const std::string& name, const std::string& path) {
    if (lookup == InfoLookup::kNotFound) {
        dbs_errno = E_QDM_SECURITY;
        log_mesg("Security", 0, "%s '%s' not specified in file '%s'.", what, name.c_str(), path.c_str());
    }
    return lookup == InfoLookup::kFound;
}

}  // namespace

InfoLookup qdb_find_user(const std::string& users_path, std::string_view product_user, UserInfo& info) {
    return find_entry(users_path, product_user, [&](std::string_view fields) {
        const std::optional<UserEntry> entry = qdb_parse_user_line(fields);
        const std::optional<std::string> password = entry ? deciphered(entry->password) : std::nullopt;
        if (!password) {
            log_mesg("Format User", 0, "Format problem in users file '%s'.", users_path.c_str());
            return false;
        }
        info.user = {std::string(entry->database_user), *password};
        info.group.name = entry->group;
        return true;
    });
}

InfoLookup qdb_find_group(const std::string& groups_path, std::string_view name, DatabaseAccount& group) {
    if (name.empty()) return InfoLookup::kNotFound;
    return find_entry(groups_path, name, [&](std::string_view field) {
        const std::optional<std::string> password = deciphered(field);
        if (!password) {
            log_mesg("Format Group", 0, "Format problem in groups file '%s'.", groups_path.c_str());
            return false;
        }
        group = {std::string(name), *password};
        return true;
    });
}

std::optional<UserInfo> qdb_read_user_info() {
    const std::string& users = dbs_properties().users_file;
    const std::string& groups = dbs_properties().groups_file;
    UserInfo info;
    if (!is_specified(qdb_find_user(users, kProductWord, info), "User", kProductWord, users)) return std::nullopt;
    const std::string group = info.group.name;
    if (!is_specified(qdb_find_group(groups, group, info.group), "Group", group, groups)) return std::nullopt;
    dbs_log_flagged(kDbsLogAdmin, "\nUser '%s' logs on as '%s' and belongs to group %s.", kProductWord,
                    info.user.name.c_str(), group.c_str());
    return info;
}

std::optional<std::vector<std::string>> qdb_entry_names(const std::string& path) {
    const std::optional<std::string> text = qdb_read_info_file(path);
    if (!text) return std::nullopt;
    std::vector<std::string> names;
    for (std::string_view line : info_file_entries(*text)) names.emplace_back(take_field(line, ':'));
    return names;
}

std::optional<bool> qdb_group_has_members(const std::string& users_path, std::string_view group) {
    const std::optional<std::string> text = qdb_read_info_file(users_path);
    if (!text) return std::nullopt;
    return std::ranges::any_of(info_file_entries(*text), [&](std::string_view line) {
        take_field(line, ':');
        const std::optional<UserEntry> entry = qdb_parse_user_line(line);
        return entry && entry->group == group && entry->database_user != group;
    });
}

}  // namespace tarv::driver
