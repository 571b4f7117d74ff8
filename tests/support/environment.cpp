#include "support/environment.h"

#include <cstdlib>
#include <filesystem>

#include "platform/account.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv::test {

namespace fs = std::filesystem;

namespace {

void forget_callers_environment() {
    for (const std::string& setting : platform::all_variables()) {
        const bool ours =
            setting.starts_with("QRV") || setting.starts_with("PG") || setting.starts_with("TARV_POSTGRES=");
        if (ours) platform::unset_variable(setting.substr(0, setting.find('=')));
    }
}

}  // namespace

Environment::Environment(Store store) {
    fs::copy(source_path("share/environment"), root(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    for (const char* folder : {"log", "tmp"}) fs::create_directories(path(folder));
    for (const char* folder : {"bin", "shlib"}) fs::create_directory_symlink(build_path(folder), path(folder));
    fs::create_symlink(build_path("include6.2/zuv_vekta"), path("include6.2/zuv_vekta"));
    write(formatted("lib/user/u%s", kUser),
          formatted("unixuser:%s\nusertype:S\ncompnr:0\npacc:std\n", platform::current_account().value().name.c_str()));
    if (store == Store::kUnicode) write("lib/tss_mbstore6.2", "UTF-T:0\n");

    forget_callers_environment();
    ::setenv("QRV", root().c_str(), 1);
    ::setenv("QRV_USER", kUser, 1);
    ::setenv("USE_LOGFILE", "1", 1);
    ::setenv("TARV_REGISTRY", path("registry").c_str(), 1);
    ::setenv("TARV_SKIP_PAUSES", "1", 1);
    forget_process_state();
}

Environment::~Environment() {
    if (is_mine() && fs::exists(path("db"))) {
        run_program({.program = build_path("bin/dbcluster"), .arguments = {"stop"}, .variables = {"QRV=" + root()}});
    }
}

ProgramResult Environment::run(std::string_view program, std::vector<std::string> arguments,
                               std::string_view input) const {
    return run_program(
        {.program = path("bin/").append(program), .arguments = std::move(arguments), .directory = root()}, input);
}

std::string Environment::logs() const {
    std::string text;
    for (const auto& entry : fs::recursive_directory_iterator(path("log"))) {
        if (entry.is_regular_file()) text += read_file(entry.path());
    }
    return text;
}

}  // namespace tarv::test
