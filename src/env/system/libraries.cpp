/*
 * Finds shared libraries, loads them and looks up addresses in them. quimb_load chooses what to
 * load, the value of an environment variable before the given name, and hands it to load_as_path
 * or to SearchAndLoad, which tries the directories that search_path gathers. Gathering them has a
 * side effect: the configured directories are put in front of PATH, once for each environment.
 * Directories added by callers are kept for the whole process and take part in each later search.
 */
#include "env/system/libraries.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "env/files/local_files.h"
#include "env/files/paths.h"
#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/registry.h"
#include "env/settings/variables.h"
#include "env/system/startup.h"
#include "platform/process.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {
namespace {

using Directories = std::vector<std::string>;

/// The second line of each of the loader's messages, which stays empty as their readers know them.
constexpr const char* kNoReason = "";

// The list only grows, and a directory added twice is tried twice.
Directories& extra_directories() {
    static Directories directories;
    return directories;
}

bool has_directory(std::string_view name) {
    return al_first_separator(name) != name.npos;
}

void append_list(Directories& directories, std::string_view list, char separator) {
    for (const std::string_view directory : split(list, separator)) directories.emplace_back(directory);
}

// The second name is taken without a check, so the result may be a directory that does not exist;
// the search then simply finds nothing there.
std::string shlib_under(const std::string& root) {
    return root + (is_directory(root + "/shlib") ? "/shlib" : "/shlib64");
}

// The two variables are separated by ';', unlike PATH with its ':'. The installation's root counts
// only when neither variable gave a directory.
Directories configured_directories() {
    Directories directories;
    const auto shlib = al_getenv_nonempty("QRV_SHLIB"), lib_path = al_getenv_nonempty("QRV_LIB_PATH");
    if (shlib) append_list(directories, *shlib, ';');
    // When both variables hold the same text, the second is left out to avoid searching everything
    // twice.
    if (lib_path && lib_path != shlib) append_list(directories, *lib_path, ';');
    if (directories.empty()) {
        if (al_get_qrv().empty()) reg_set_module_mode();
        if (!al_get_qrv().empty()) directories.push_back(shlib_under(al_get_qrv()));
    }
    // Once for each environment: another root has its own directories.
    static bool& exported = forgettable(*new bool(false));
    // The flag is raised only when there is something to export: with an empty list the exchange
    // is not evaluated, and a later call can still do it.
    if (!directories.empty() && !std::exchange(exported, true))
        setSystemVars(join(directories, ":"), PathPlace::kFirst);
    return directories;
}

// For the program /opt/x/bin/prog this adds /opt/x/bin/../shlib, or shlib64 where there is no
// shlib. A relative directory is made absolute first; if that fails, it is used as it is.
void add_beside_program(Directories& directories, const std::string& file) {
    const std::string& program = al_get_program_path();
    if (program.empty() || al_access(program, kAccessExists) != 0) return;
    al_trace_printf(kTraceFiles, "SearchAndLoad(%s), try program path: %s\n", file.c_str(), program.c_str());
    std::string directory = al_dirname(program);
    if (!al_is_absolute(directory)) {
        const std::string absolute = al_abs_path(directory).value_or(directory);
        al_trace_printf(kTraceFiles, "Converted %s to absolute path %s\n", directory.c_str(), absolute.c_str());
        directory = absolute;
    }
    directories.push_back(shlib_under(directory + "/.."));
    al_trace_printf(kTraceFiles, "SearchAndLoad(%s), added path: %s\n", file.c_str(), directories.back().c_str());
}

// The order is the order of preference: this module's directory and its neighbour shlib, the
// program's shlib, the configured directories, PATH, the directories added by callers, and last
// the current directory.
Directories search_path(const std::string& file) {
    const std::string own = al_dirname(platform::module_path());
    Directories directories;
    for (std::string directory : {own, own + "/../shlib"}) {
        if (is_directory(directory)) directories.push_back(std::move(directory));
    }
    add_beside_program(directories, file);
    const Directories configured = configured_directories();
    // Must be read after configured_directories, which may just have changed PATH. With nothing
    // configured, the comparison below is with an empty prefix, which any text starts with, so
    // nothing is copied.
    const std::optional<std::string> path = al_getenv("PATH");
    // PATH begins with them once they have been put in front of it.
    if (!path || !path->starts_with(join(configured, ":")))
        std::ranges::copy(configured, std::back_inserter(directories));
    if (path) append_list(directories, *path, ':');
    std::ranges::copy(extra_directories(), std::back_inserter(directories));
    directories.emplace_back(".");
    return directories;
}

bool is_loadable(const std::string& path) {
    if (al_access(path, kAccessRead) != 0) return false;
    // The two fallbacks differ on purpose: if neither file's type can be read, 0 meets UINT16_MAX
    // and the library is skipped, not taken for a match.
    static const uint16_t ours = platform::machine_of_file(platform::program_path()).value_or(0);
    const uint16_t theirs = platform::machine_of_file(path).value_or(UINT16_MAX);
    if (theirs == ours) return true;
    al_trace_printf(kTraceFiles, "Skipped '%s', because its type (%s) differs from current binary's type (%s)\n",
                    path.c_str(), platform::machine_name(theirs).data(), platform::machine_name(ours).data());
    return false;
}

Library load_file(const std::string& path) {
    const Library library = Library::load(path);
    if (!library) log_mesg("shl", 0, "Load of shared library failed '%s';\n%s\n", path.c_str(), kNoReason);
    return library;
}

// The first directory with a readable file of the right type decides; if that file then fails to
// load, later directories are not tried.
Library SearchAndLoad(const std::string& file, std::string_view member) {
    const Directories directories = search_path(file);
    al_trace_printf(kTraceFiles, "SearchAndLoad(%s), searching with path '%s'\n", file.c_str(),
                    join(directories, ";").c_str());
    if (!member.empty()) al_trace_printf(kTraceFiles, "\tmember name '%s' specified\n", std::string(member).c_str());

    const auto holds_it = [&](const std::string& directory) { return is_loadable(directory + '/' + file); };
    // An absolute path skips the search. It and a name found nowhere both go to Library::load
    // unchanged.
    const auto found = al_is_absolute(file) ? directories.end() : std::ranges::find_if(directories, holds_it);
    // Cleared so that the trace below does not show an error left over from trying the
    // directories.
    errno = 0;
    const Library library = found != directories.end() ? load_file(*found + '/' + file) : Library::load(file);
    al_trace_printf(kTraceFiles, "SearchAndLoad(%s) (errno=%d)\n", file.c_str(), errno);
    al_trace_printf(kTraceFiles, "SearchAndLoad(%s) %s\n", file.c_str(), library ? "OK" : "FAILED");
    return library;
}

// "abc!def" loads the file abc with the platform's suffix; the member def only appears in the
// trace.
Library search_by_name(std::string_view name) {
    const std::string library(take_field(name, '!'));
    return SearchAndLoad(library + std::string(platform::kLibrarySuffix), name);
}

// An unreadable path gives an empty library without a log entry, because quimb_load may still go
// on to search.
Library load_as_path(std::string_view name) {
    const std::string path = al_to_slashes(take_field(name, '!'));
    if (al_access(path, kAccessRead) != 0) return {};
    // A bare name gets "./" in front, since system loaders such as dlopen look up a name without a
    // slash in their own search path instead of the current directory.
    const Library library = load_file(has_directory(path) ? path : "./" + path);
    al_trace_printf(kTraceFiles, "quimb_load(%s) (errno=%d)\n", path.c_str(), errno);
    return library;
}

}  // namespace

// A variable that is set replaces the name entirely: the flags are not consulted, and if its
// library fails to load, the name is not tried. Otherwise, with both flags, the name is tried as a
// path first and then searched for, unless it contains a directory.
Library quimb_load(std::string_view name, const char* variable, unsigned flags) {
    const auto setting = variable ? al_getenv_nonempty(variable) : std::nullopt;
    Library library;
    if (setting) {
        library = has_directory(*setting) ? SearchAndLoad(al_to_slashes(*setting), "") : search_by_name(*setting);
    } else if (!name.empty()) {
        if (flags & kLoadAsPath) library = load_as_path(name);
        if (!library && (flags & kLoadBySearch) && !has_directory(name)) library = search_by_name(name);
    }
    if (!library) {
        // The second field shows the variable's value, else the variable's name, else "-".
        log_mesg("shl", 0, "Load of shared library failed '%s','%s';\n%s\n",
                 name.empty() ? "NULL" : std::string(name).c_str(), setting.value_or(variable ? variable : "-").c_str(),
                 kNoReason);
    }
    return library;
}

Library quimb_open_quiet(std::string_view name, const char* variable) {
    // Must be a named object: it then lasts until the call in the return statement is done.
    const QuietLog quiet;
    return quimb_open(name, variable);
}

void* quimb_sym(const Library& library, const char* name) {
    void* address = library.find(name);
    if (!address) log_mesg("shl", 0, "Load of symbol failed '%s';\n%s\n", name, kNoReason);
    return address;
}

void* quimb_sym_quiet(const Library& library, const char* name) {
    const QuietLog quiet;
    return quimb_sym(library, name);
}

void* quimb_fun_sym(const Library& library, const char* name) {
    void* address = library.find(name);
    if (!address) {
        log_mesg("shl", 0, "Load of function symbol failed '%s';\n%s\n", name, kNoReason);
    }
    return address;
}

// The specific name is asked for first, and a miss on both gives null without a log entry.
void* quimb_get_version(const Library& library, std::string_view name) {
    void* own = library.find(("get_" + quimb_version_stem(name) + "_version").c_str());
    return own ? own : library.find("get_version");
}

// "dir/foo.bar6.1" becomes "foo.bar6.1", then "foo.bar" and at last "foo_bar", which can be part
// of a function's name. Where '!' is present, the part after it counts. When a character is not
// found, npos + 1 wraps to 0 and nothing is removed.
std::string quimb_version_stem(std::string_view name) {
    name.remove_prefix(name.find('!') + 1);
    name.remove_prefix(name.find_last_of(kPathSeparators) + 1);
    const auto drop = [&](std::string_view suffix) {
        const bool there =
            name.size() > suffix.size() && equal_ignoring_case(name.substr(name.size() - suffix.size()), suffix);
        if (there) name.remove_suffix(suffix.size());
        return there;
    };
    drop(platform::kLibrarySuffix);
    if (!drop("6.1")) drop("6.2");
    return replace_all(name, ".", "_");
}

void quimb_prepend_path(std::string_view directory) {
    if (directory.empty()) return;
    const auto path = al_getenv_nonempty("PATH");
    // No ':' is added when PATH is empty, because an empty entry would mean the current directory.
    al_setenv("PATH", std::string(directory) + (path ? ':' + *path : ""));
}

void quimb_add_search_path(std::string_view directory) {
    extra_directories().emplace_back(directory);
}

}  // namespace tarv
