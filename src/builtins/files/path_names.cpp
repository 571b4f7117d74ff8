/*
 * Turns component names into file-name templates, tries the candidates a template expands to, and
 * tidies absolute paths. The template goes through find_readable, which opens one candidate after
 * another until one settles the search. The path functions work on text alone and do not touch the
 * disk.
 */
#include "builtins/files/path_names.h"

#include <algorithm>
#include <cerrno>

#include "env/files/file_names.h"
#include "env/files/paths.h"
#include "env/streams/stream.h"
#include "util/strings.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"

namespace tarv::builtins {
namespace {

struct ComponentKind {
    char letter;
    const char* prefix;
};

constexpr ComponentKind kComponentKinds[] = {
    {'B', "F_ADDF:"}, {'D', "F_BRDD:"}, {'M', "F_MENU:"}, {'O', "F_OBJ:"}, {'P', "F_SRC:"}, {'S', "F_FORM:"},
};

/// 0, or why not.
int try_to_read(const std::string& name, const std::string& path) {
    const int error = sopen("{nolog}" + path, "r") ? 0 : errno;
    if (debug_on(dbg::kFileDevices)) {
        error == 0 ? trace_print("fil_pathname(%s:%s), oke\n", name.c_str(), path.c_str())
                   : trace_print("fil_pathname(%s:%s), not found errno %d\n", name.c_str(), path.c_str(), error);
    }
    // trace_print may have changed errno, so the saved value is put back.
    return errno = error;
}

}  // namespace

std::optional<std::string> component_template(std::string_view name, char kind) {
    constexpr size_t kScreenNameLength = 15;
    const auto known = std::ranges::find(kComponentKinds, kind, &ComponentKind::letter);
    if (known == std::end(kComponentKinds)) return std::nullopt;

    const std::string plain = known->prefix + std::string(name);
    // A screen name such as "main" is tried first filled up to 15 characters and followed by "0",
    // then plain. Longer names have only the plain form.
    if ((kind == 'M' || kind == 'S') && name.size() <= kScreenNameLength) {
        return known->prefix + padded(name, kScreenNameLength) + "0;" + plain;
    }
    const bool is_report = kind == 'O' && name.starts_with('r');
    // For kind O, "rinv" gives "F_OBJ:rinv;F_OBJ:rinv0;F_OBJ:rinv" with the user's language added
    // at the end.
    return is_report ? plain + ';' + plain + "0;" + plain + user_record().language : plain;
}

PathSearch find_readable(const std::string& name) {
    PathContext candidates("fil_pathname", name);
    std::optional<std::string> first;
    while (const std::optional<std::string> path = _explode_fname(candidates)) {
        // Only a missing file lets the search go on. Success ends it, and so does an error such as
        // EACCES, which is reported with the path that caused it.
        if (const int error = try_to_read(name, *path); error != ENOENT) return {*path, error};
        if (!first) first = path;
    }
    if (!first && debug_on(dbg::kFileDevices)) trace_print("fil_pathname(%s), not found in fd-file\n", name.c_str());
    return {first.value_or(""), ENOENT};
}

bool is_absolute_path(std::string_view path) {
    constexpr size_t kDriveRootLength = 3;
    return al_is_absolute(path) || (path.size() >= kDriveRootLength && path[1] == ':' && is_path_separator(path[2]));
}

SimplifiedPath simplify_path(std::string_view path) {
    const size_t root_length = al_first_separator(path) + 1;
    std::string simple(path.substr(0, root_length));
    path.remove_prefix(root_length);

    for (size_t end; (end = al_first_separator(path)) != path.npos; path.remove_prefix(end + 1)) {
        const std::string_view component = path.substr(0, end);
        if (component == "..") {
            if (simple.size() == root_length) return {simple, false};
            // The closing separator goes first, so that the search finds the one before the
            // component: "/a/b/" becomes "/a/b" and then "/a/".
            simple.pop_back();
            simple.erase(simple.find_last_of(kPathSeparators) + 1);
        } else if (!component.empty() && component != ".") {
            simple += path.substr(0, end + 1);
        }
    }
    return {simple.append(path), true};
}

}  // namespace tarv::builtins
