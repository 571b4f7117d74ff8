#include <algorithm>
#include <cerrno>

#include "directory/directory.h"
#include "directory/publishing.h"
#include "env/events/events.h"
#include "env/settings/environment_block.h"
#include "env/settings/registry.h"
#include "env/system/libraries.h"
#include "platform/file.h"
#include "programs/kandel/arguments.h"
#include "programs/kandel/events.h"
#include "programs/kandel/kandel.h"
#include "util/strings.h"

using namespace tarv;

namespace {

constexpr const char* kEnvironmentFile = "/bin/env.sh";
constexpr uint32_t kEnvironmentFilePermissions = 0640;

/// The directory layer, loaded once; a load that fails is tried again next time.
bool directory_loaded() {
    return dir_loaded() || dir_load() == 0;
}

std::string environment_file(const char* directory) {
    return std::string(text(directory)) + kEnvironmentFile;
}

bool is_shell_name(std::string_view name) {
    return !name.empty() && !is_digit(name.front()) &&
           std::ranges::all_of(name, [](char c) { return c == '_' || is_letter(c) || is_digit(c); });
}

/// The value as one word of the shell: the text stays as it is, and each %NAME% becomes a reference that the shell
/// expands when it reads the file, as the command interpreter expanded it.
std::string shell_word(std::string_view value) {
    std::string word;
    std::string literal;
    const auto flush = [&] {
        if (literal.empty()) return;
        word += '\'';
        for (const char c : literal) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
        word += '\'';
        literal.clear();
    };
    while (!value.empty()) {
        const size_t close = value.front() == '%' ? value.find('%', 1) : std::string_view::npos;
        const std::string_view name = close == std::string_view::npos ? "" : value.substr(1, close - 1);
        if (!is_shell_name(name)) {
            literal += value.front();
            value.remove_prefix(1);
            continue;
        }
        flush();
        word += "\"${" + (equal_ignoring_case(name, "PATH") ? std::string("PATH") : std::string(name)) + "}\"";
        value.remove_prefix(close + 1);
    }
    flush();
    return word.empty() ? "''" : word;
}

/// A path that does not name the inherited one already goes in front of it.
std::string path_value(std::string value) {
    if (to_upper(value).find("%PATH%") != std::string::npos) return value;
    if (!value.empty() && !value.ends_with(':')) value += ':';
    return value + "%PATH%";
}

std::string export_line(std::string_view name, std::string_view value) {
    return formatted("export %.*s=", static_cast<int>(name.size()), name.data()) + shell_word(value) + '\n';
}

/// The lines of the environment's registered variables; nothing when its key cannot be read.
std::string registered_lines(std::string_view environment, int flags) {
    const auto hive = platform::read_registry(reg_hive(RegRoot::kMachine, flags));
    const std::string key = reg_path(environment, "Environment");
    if (!hive || !hive->has_key(key)) return {};
    std::string lines;
    for (const auto& [name, data] : hive->values(key)) {
        const std::string value = reg_data_text(data, [](std::string_view) { return std::nullopt; });
        if (equal_ignoring_case(name, "PATH")) {
            lines += export_line("PATH", path_value(value));
        } else if (is_shell_name(name)) {
            lines += export_line(name, value);
        } else {
            kandel_report_error(formatted("WriteFillEnvBatEx: '%s' cannot be a variable of the shell", name.c_str()),
                                __LINE__);
        }
    }
    return lines;
}

}  // namespace

int RenameEnvReg(const char* old_name, const char* new_name) {
    return RenameEnvRegEx(old_name, new_name, 0);
}

int RenameEnvRegEx(const char* old_name, const char* new_name, int flags) {
    const std::string_view from = text(old_name), to = text(new_name);
    if (from == to) return 0;
    const RegKey source{RegRoot::kMachine, reg_path(from), flags}, target{RegRoot::kMachine, reg_path(to), flags};
    for (const int view : {kRegView64, kRegView32}) {
        if (reg_key_exists({RegRoot::kMachine, target.path, view})) return 0;
    }
    if (!reg_copy_tree(source, target, false) || !reg_delete_tree(source)) return 0;
    UnpublishEnvironment(old_name);
    return 1;
}

int UnpublishEnvironment(const char* environment) {
    if (directory_loaded() && dir_available(false) == 1 && *text(environment) != '\0') dir_unpublish(environment);
    return 0;
}

int DirCheckDirAvailable() {
    bool supported = false;
    const bool loaded = directory_loaded();
    const bool answers = loaded && dir_get_supported(supported) && supported && dir_available(true) == 1;
    dir_set_supported(answers);
    return 0;
}

int WriteFillEnvBat(const char* environment, const char* directory) {
    return WriteFillEnvBatEx(environment, 0, directory);
}

int WriteFillEnvBatEx(const char* environment, int flags, const char* directory) {
    const std::string path = environment_file(directory);
    const std::string contents = export_line("QRV_NAME", text(environment)) + export_line("QRV", text(directory)) +
                                 registered_lines(text(environment), flags);
    if (!platform::replace_file(path, contents, kEnvironmentFilePermissions)) {
        kandel_report_error(formatted("WriteFillEnvBatEx: fopen( '%s' ) failed", path.c_str()), __LINE__);
        return 0;
    }
    return 1;
}

int DelFillEnvBat(const char* directory) {
    const platform::Status removed = platform::remove_file(environment_file(directory));
    return removed || removed.error().number == ENOENT;
}
