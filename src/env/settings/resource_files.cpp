#include "env/files/directories.h"
#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/resource_registry.h"
#include "env/system/startup.h"
#include "env/texts/message_texts.h"
#include "env/users/user_record.h"
#include "env/users/user_resources.h"
#include "util/strings.h"

// A line of a resource file is "[class.]name: value". Those that begin with '!' or '#' are comments.

namespace tarv {

namespace {

constexpr std::string_view kClassSeparators = "*.";

struct ResourceFile {
    std::string path;
    std::string program_class;
    int line_number = 0;

    /// Whether the line set a resource.
    bool apply(std::string_view line) const {
        line = trim_left(line);
        if (line.empty() || line.starts_with('!') || line.starts_with('#')) return false;
        if (line.find(':') == std::string_view::npos) {
            log_mesg("resource", 0, "Missing ':' at line %d of %s\n", line_number, path.c_str());
            return false;
        }
        std::string_view name = trim_right(trim_left(take_field(line, ':'), kClassSeparators));
        if (const size_t separator = name.find_first_of(kClassSeparators); separator != std::string_view::npos) {
            const std::string wanted_class = to_lower(name.substr(0, separator));
            name.remove_prefix(separator + 1);
            if (wanted_class != program_class) {
                al_trace_printf(kTraceResources, "Skip %s.%s\n", wanted_class.c_str(), std::string(name).c_str());
                return false;
            }
        }
        const std::string_view value = without_trailing_blanks(trim_left(line));
        if (value.empty()) {
            log_mesg("resource", 0, al_text(AL_UNEXEOL), line_number, path.c_str());
            return false;
        }
        return ldres_insert_undefined(name, value) == 0;
    }
};

}  // namespace

int ldres_load_file(std::string_view name, ResourceTable table) {
    const auto own_class = program_class();
    if (!own_class) return -1;
    if (!table.empty())
        al_trace_printf(kTraceResources, "Loading a specified resource (%s)\n", std::string(name).c_str());
    const OnlyTable only(table);

    const StreamPtr stream = name.starts_with('@') ? sopen(name.substr(1), "rt") : al_qrv_path_list(name);
    if (!stream) return -1;
    ResourceFile file{sopen_last_name(), *own_class};
    al_trace_printf(kTraceResources, "Loading resource file %s (class = %s)\n", file.path.c_str(), own_class->c_str());

    int count = 0;
    for (std::string line; sgets_crlf(line, *stream);) {
        ++file.line_number;
        count += file.apply(line);
    }
    return stream->failed() ? -1 : count;
}

int ldres_load_allow_undefined(std::string_view name) {
    resource_registry().allows_undefined = true;
    const int count = ldres_load_file(name);
    resource_registry().allows_undefined = false;
    return count;
}

void ldres_load_defaults() {
    if (resource_registry().defaults_loaded || !program_class()) return;
    resource_registry().defaults_loaded = true;

    ldres_register_table(user_resources());
    ldres_load_allow_undefined("@${QRV}/lib/defaults/all");
    ldres_load_allow_undefined("@${QRV}/lib/defaults/" + al_get_program_name());
    if (user_record().enable_all_logs >= 1) log_never_quiet();
}

}  // namespace tarv
