#include "service/identity.h"

#include "env/files/directories.h"
#include "env/files/paths.h"
#include "env/log/log.h"
#include "env/settings/registry.h"
#include "platform/process.h"

namespace tarv {
namespace {

constexpr const char* kArea = "svcfwk";
constexpr std::string_view kServicesKey = "Services";
constexpr const char* kProgramPathValue = "ProgramPath";
constexpr const char* kArgumentsValue = "StartupArguments";

std::string root_of_program() {
    const std::string above_bin = al_dirname(al_dirname(platform::program_path()));
    return reg_find_env_name(above_bin) || al_get_qrv().empty() ? above_bin : al_get_qrv();
}

ServiceIdentity compose(const ServiceProgram& program, std::string environment, std::string directory) {
    const std::string suffix = environment.empty() ? "" : ' ' + environment;
    const std::string_view display_name = program.display_name.empty() ? program.name : program.display_name;
    return {std::string(program.name) + suffix, std::string(display_name) + suffix, std::move(environment),
            std::move(directory)};
}

bool note_failure(bool written, const char* value, const ServiceIdentity& service) {
    if (!written) {
        log_mesg(kArea, kLogInfo, "Failed to create/write %s registry key for service: %s.\n", value,
                 service.name.c_str());
    }
    return written;
}

}  // namespace

ServiceIdentity identify_service(const ServiceProgram& program) {
    if (program.scope == ServiceScope::system_wide) return compose(program, {}, al_get_generic_dir());
    const std::string root = root_of_program();
    if (program.scope == ServiceScope::system_wide_with_directory) return compose(program, {}, root);
    return compose(program, reg_find_env_name(root).value_or(""), root);
}

std::optional<ServiceIdentity> identify_service(const ServiceProgram& program, std::string_view service_name) {
    if (program.scope != ServiceScope::per_environment) return compose(program, {}, al_get_generic_dir());
    if (service_name.size() <= program.name.size() + 1) return std::nullopt;
    const std::string environment(service_name.substr(program.name.size() + 1));
    return compose(program, environment, reg_env_qrv_dir(environment).value_or(root_of_program()));
}

void enter_service_directory(const ServiceIdentity& service, std::string_view program_path) {
    al_set_qrv(service.directory);
    set_qrv_dir(service.directory);
    if (!service.environment.empty()) reg_set_env_name(service.environment);
    log_start_tool(program_path, kLogFile);
}

bool WriteArgsToRegistry(const ServiceIdentity& service, const std::vector<std::string>& arguments) {
    const bool path_written =
        note_failure(reg_set_string(kServicesKey, service.name, kProgramPathValue, platform::program_path()),
                     kProgramPathValue, service);
    if (arguments.empty()) return path_written;
    return note_failure(reg_set_multi_string(kServicesKey, service.name, kArgumentsValue, arguments), kArgumentsValue,
                        service) &&
           path_written;
}

std::vector<std::string> stored_arguments(const ServiceIdentity& service, size_t max_count) {
    std::optional<std::vector<std::string>> arguments =
        reg_get_multi_string(kServicesKey, service.name, kArgumentsValue);
    return arguments && arguments->size() <= max_count ? std::move(*arguments) : std::vector<std::string>();
}

void remove_stored_arguments(const ServiceIdentity& service) {
    if (!reg_delete_env_tree(kServicesKey, service.name)) {
        log_mesg(kArea, 0, "Failed to remove registry keys for service: %s.\n", service.name.c_str());
    }
}

}  // namespace tarv
