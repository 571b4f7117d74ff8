#include "env/system/startup.h"

#include <memory>
#include <mutex>
#include <utility>

#include "env/files/directories.h"
#include "env/files/paths.h"
#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/environment_block.h"
#include "env/system/crash.h"
#include "env/system/errno_results.h"
#include "env/system/host_names.h"
#include "env/time/clock.h"
#include "env/time/time_zone.h"
#include "env/users/user_record.h"
#include "memory/host.h"
#include "platform/process.h"
#include "util/process_state.h"

namespace tarv {

namespace {

struct Program {
    bool started = false;
    std::string start_text;
    bool name_known = false;
    std::string name = "UNKNOWN";
    std::string path;

    std::unique_ptr<std::once_flag> pset_made = std::make_unique<std::once_flag>();
    std::string pset;

    bool standalone_mode1 = false;
    bool standalone_mode2 = false;
    bool applies_affinity = true;
};

Program& program() {
    static Program& instance = []() -> Program& {
        auto& made = *new Program;
        on_forget_process_state([&made] {
            made.started = false;
            made.start_text.clear();
            made.name_known = false;
            made.name = "UNKNOWN";
            made.path.clear();
            made.pset_made = std::make_unique<std::once_flag>();
            made.pset.clear();
            made.standalone_mode1 = made.standalone_mode2 = false;
            made.applies_affinity = true;
        });
        return made;
    }();
    return instance;
}

class EnvironmentMemoryHost final : public MemoryHost {
public:
    /// A library that is loaded into a program shares the program's allocator, and leaves it that program's host.
    EnvironmentMemoryHost() {
        const MemoryHost* earlier = mal_set_host(this);
        installed_ = earlier == nullptr;
        if (earlier) mal_set_host(earlier);
    }
    ~EnvironmentMemoryHost() override {
        if (installed_) mal_set_host(nullptr);
    }

    std::string program_name() const override { return al_get_program_name(); }
    std::string report_directory() const override { return al_get_log_dir(); }
    std::tm local_time() const override { return tz_localtime(al_time()); }
    bool reports_after_reset() const override { return (user_record().debug_level & kTracePoolResets) != 0; }

    std::optional<std::string> reserve_setting() const override {
        if (al_standalone()) return std::nullopt;
        if (auto own = MemoryHost::reserve_setting()) return own;
        return al_env_block_value(reg_current_env_name(), al_get_qrv(), "TARV_ALLOC_RESERVE_MEM");
    }

    void warn(const char* text) const override { log_mesg("malloc", kLogCallback, "%s", text); }
    void fatal(const char* file, int line, const char* text) const override { al_fatal_mesg(file, line, "%s", text); }

private:
    bool installed_;
};

void take_names(std::string_view start_text) {
    Program& self = program();
    self.start_text = start_text;

    // What a starting program adds begins with a '+', but a directory may have one in its name too.
    std::string_view path = start_text.substr(0, start_text.find("+("));
    path = path.substr(0, path.find('+', path.size() - al_base_name(path).size()));
    const std::string_view name = al_base_name(path);
    self.name = name.substr(0, name.find('.'));
    self.name_known = true;
    if (path.size() > 2 && path.find_first_of("@:") == std::string_view::npos) self.path = path;
}

}  // namespace

void al_init(std::string_view start_text) {
    if (std::exchange(program().started, true)) return;
    const KeptErrno kept;
    al_install_exception_filter();
    if (!start_text.empty()) take_names(start_text);
    platform::ignore_broken_pipes();
    static const EnvironmentMemoryHost host;
    if (program().applies_affinity) al_apply_process_affinity(platform::program_path());
}

const std::string& al_get_program_name() {
    return program().name;
}

bool al_program_name_known() {
    return program().name_known;
}

const std::string& al_get_program_path() {
    return program().path;
}

void al_set_program_path(std::string_view path) {
    program().path = path;
}

const std::string& al_get_pset() {
    Program& self = program();
    // Not before it is needed, since it may have to ask a name server.
    if (self.started) {
        std::call_once(*self.pset_made, [&] {
            const KeptErrno kept;
            if (self.pset.empty()) self.pset = ipc_make_client_id(self.start_text);
        });
    }
    return self.pset;
}

void al_set_pset(std::string_view pset) {
    program().pset = pset;
}

void al_set_standalone_mode1() {
    program().standalone_mode1 = true;
    reg_set_module_mode();
}

void al_set_standalone_mode2() {
    program().standalone_mode2 = true;
    reg_set_module_mode();
}

bool al_standalone_mode1() {
    return program().standalone_mode1;
}

bool al_standalone_mode2() {
    return program().standalone_mode2;
}

void al_set_no_affinity() {
    program().applies_affinity = false;
}

std::vector<std::string> al_split_command_line(std::string_view line) {
    std::vector<std::string> arguments{platform::program_path()};
    bool in_argument = false;
    char open_quote = 0;
    for (const char c : line) {
        if (c == ' ' && !open_quote) {
            in_argument = false;
            continue;
        }
        if (!std::exchange(in_argument, true)) arguments.emplace_back();
        if (open_quote ? c == open_quote : c == '"' || c == '\'') {
            open_quote = open_quote ? 0 : c;
        } else {
            arguments.back() += c;
        }
    }
    return arguments;
}

}  // namespace tarv
