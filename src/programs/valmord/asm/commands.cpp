// The commands of a connection that act on instances and on the definition files.
#include <cstdlib>

#include "env/log/log.h"
#include "ipc/asm_definition_file.h"
#include "ipc/sock_client.h"
#include "platform/host_address.h"
#include "platform/system.h"
#include "platform/tcp_socket.h"
#include "programs/valmord/asm/debug_log.h"
#include "programs/valmord/asm/instances.h"
#include "util/strings.h"

namespace tarv::asm_manager {
namespace {

/// The instance of a start or a stop, or nothing after answering why with code -2.
ASMInstance* find_instance(AsmDefinitions& definitions, const AsmBlock& request, AsmBlock& response,
                           const char* handler, AsmEnvironment*& environment) {
    const std::string& directory = request.strings[0];
    const std::string& name = request.strings[1];
    environment = definitions.find_environment(directory);
    if (!environment) {
        asm_debug("%s: Environment with path '%s' not known.\n", handler, directory.c_str());
        response.add(kAsmUnknownService, directory);
        return nullptr;
    }
    for (ASMInstance& instance : environment->instances) {
        if (instance.name == name) return &instance;
    }
    asm_debug("%s: Instance '%s' not known in environment '%s'.\n", handler, name.c_str(), directory.c_str());
    response.add(kAsmUnknownService, name);
    return nullptr;
}

std::string request_ok(const AsmEnvironment& environment, const ASMInstance& instance) {
    return formatted("Request OK for Env. %s, Instance %s, type %s", environment.directory.c_str(),
                     instance.name.c_str(), instance.startup == Startup::kAutomatic ? "auto" : "manual");
}

const std::optional<std::string>& session_parameters(const CommandOverrides& instance, const ServiceCommand& type) {
    return instance.sessionparameters ? instance.sessionparameters : type.sessionparameters;
}

void replace_user_data(CommandWords& words, const std::string& user_data) {
    for (const char* name : {"%USERDATA%", "$USERDATA", "${USERDATA}"}) asm_replace_in_words(words, name, user_data);
}

/// The argument when it is given, else the instance's own.
std::string given_or(const AsmBlock& request, size_t index, const std::optional<std::string>& own) {
    return request.strings.size() > index ? request.strings[index] : own.value_or("");
}

}  // namespace

void ServiceManager::asm_check_instances(AsmEnvironment& environment, AsmBlock& response, bool all) {
    for (ASMInstance& instance : environment.instances) {
        if (!all && instance.occurrence != Occurrence::kUnique) continue;
        if (status_of(instance) == ASM_ISTAT_Running) asm_poll_instance(instance);
        const int32_t status = status_of(instance);
        asm_debug("Returning status '%s' (%d) for instance '%s'\n", asm_status_name(status), status,
                  instance.name.c_str());
        for (const std::string& text :
             {environment.name, environment.directory, instance.name, instance.type->name, std::to_string(status)}) {
            response.add(0, text);
        }
    }
}

void ServiceManager::HandleASMGetInstances(const AsmBlock&, AsmBlock& response) {
    for (AsmEnvironment& environment : definitions_.environments) asm_check_instances(environment, response, true);
}

void ServiceManager::HandleASMStartServiceInstance(const AsmBlock& request, AsmBlock& response) {
    if (request.strings.size() < 4 || request.strings.size() > 6) {
        response.add(kAsmInvalidData, "Illegal number of arguments for StartInstance");
        return;
    }
    AsmEnvironment* environment = nullptr;
    ASMInstance* const instance =
        find_instance(definitions_, request, response, "HandleASMStartServiceInstance", environment);
    if (!instance) return;
    const bool unique = instance->occurrence == Occurrence::kUnique;
    if (unique) {
        asm_poll_instance(*instance);
        if (status_of(*instance) == ASM_ISTAT_Running) return;
    }
    const std::optional<std::string>& parameters = session_parameters(instance->start, instance->type->start);
    // The parameters are split into words first, so that what is put in for the patterns stays one word each.
    CommandWords words = asm_split_words(parameters.value_or(""));
    platform::Descriptor listener;
    if (!unique && parameters && parameters->find("%PORT%") != std::string::npos) {
        platform::Result<platform::Descriptor> made = platform::listen_tcp({platform::kLoopbackAddress, 0}, 1);
        const platform::Result<platform::SocketAddress> local =
            made ? platform::local_address_of(made->number()) : platform::Result<platform::SocketAddress>(made.error());
        if (!local) {
            response.add(kAsmInvalidSocket, "Could not create listen socket");
            return;
        }
        listener = std::move(*made);
        asm_debug("Created socket for feedback. Address = %s, port = %d, socketID = %d\n", "127.0.0.1", local->port,
                  listener.number());
        const std::string port = std::to_string(local->port);
        for (const char* name : {"%PORT%", "$PORT", "${PORT}"}) asm_replace_in_words(words, name, port);
    }
    replace_user_data(words, request.strings[2]);

    std::string reply;
    platform::Account account;
    if (!StartInstance(*instance, *environment, given_or(request, 4, instance->user),
                       given_or(request, 5, instance->password), reply, &words, &account)) {
        response.add(kAsmNotStarted, reply);
        return;
    }
    if (!listener) {
        response.add(0, request_ok(*environment, *instance));
        return;
    }
    // The kernel's record of who runs the started process: the account, unless the process has gone already.
    const platform::Result<uint32_t> owner = platform::process_owner(process_of(*instance));
    std::string id;
    const int result = GetIDFromInstance(listener.number(), id, std::atoi(request.strings[3].c_str()),
                                         owner ? *owner : account.user_id, reply);
    if (result == 0) {
        response.add(0, id);
    } else {
        response.add(static_cast<int16_t>(result), "Failed to retrieve the instance ID for the instance");
    }
    sock_close(listener);
}

void ServiceManager::HandleASMStopServiceInstance(const AsmBlock& request, AsmBlock& response) {
    if (request.strings.size() < 3 || request.strings.size() > 5) {
        response.add(kAsmInvalidData, "Illegal number of arguments for StopInstance");
        return;
    }
    AsmEnvironment* environment = nullptr;
    ASMInstance* const instance =
        find_instance(definitions_, request, response, "HandleASMStopServiceInstance", environment);
    if (!instance) return;
    if (instance->occurrence == Occurrence::kMultiple) {
        response.add(kAsmNotStopped, "Cannot stop instances of type Multiple");
        return;
    }
    asm_poll_instance(*instance);
    if (status_of(*instance) == ASM_ISTAT_Stopped) return;
    CommandWords words = asm_split_words(session_parameters(instance->stop, instance->type->stop).value_or(""));
    replace_user_data(words, request.strings[2]);
    std::string reply;
    if (asm_stop_instance(*instance, *environment, given_or(request, 3, instance->user),
                          given_or(request, 4, instance->password), reply, &words)) {
        response.add(0, request_ok(*environment, *instance));
    } else {
        response.add(kAsmNotStopped, reply);
    }
}

void ServiceManager::HandleASMStartAllInstances(const AsmBlock& request, AsmBlock& response) {
    if (request.strings.size() != 1) {
        response.add(kAsmInvalidData, "Illegal number of arguments for StartAllInstances");
        return;
    }
    AsmEnvironment* const environment = definitions_.find_environment(request.strings[0]);
    if (!environment) {
        asm_debug("HandleASMStartAllInstances: Environment with path '%s' not known.\n", request.strings[0].c_str());
        response.add(kAsmUnknownService, request.strings[0]);
        return;
    }
    for (ASMInstance& instance : environment->instances) {
        if (instance.occurrence != Occurrence::kUnique) continue;
        asm_poll_instance(instance);
        const int32_t status = status_of(instance);
        if (status != ASM_ISTAT_Stopped && status != ASM_ISTAT_Unknown) continue;
        std::string reply;
        StartInstance(instance, *environment, instance.user.value_or(""), instance.password.value_or(""), reply,
                      nullptr);
    }
    asm_check_instances(*environment, response, false);
}

void ServiceManager::stop_unique_instances(AsmEnvironment& environment) {
    for (ASMInstance& instance : environment.instances) {
        if (instance.occurrence != Occurrence::kUnique || instance.slot == kNoSlot) continue;
        asm_poll_instance(instance);
        const int32_t status = status_of(instance);
        if (status != ASM_ISTAT_Running && status != ASM_ISTAT_Unknown) continue;
        std::string reply;
        asm_stop_instance(instance, environment, instance.user.value_or(""), instance.password.value_or(""), reply,
                          nullptr);
    }
}

void ServiceManager::HandleASMStopAllInstances(const AsmBlock& request, AsmBlock& response) {
    if (request.strings.size() != 1) {
        response.add(kAsmInvalidData, "Illegal number of arguments for StopAllInstances");
        return;
    }
    AsmEnvironment* const environment = definitions_.find_environment(request.strings[0]);
    if (!environment) {
        asm_debug("HandleASMStopAllInstances: Environment with path '%s' not known.\n", request.strings[0].c_str());
        response.add(kAsmUnknownService, request.strings[0]);
        return;
    }
    stop_unique_instances(*environment);
    asm_check_instances(*environment, response, false);
}

void ServiceManager::asm_stop_all_environments() {
    for (AsmEnvironment& environment : definitions_.environments) stop_unique_instances(environment);
}

void ServiceManager::HandleASMGetFiles(const AsmBlock&, AsmBlock& response) {
    std::string instances;
    std::string types;
    std::string message;
    const std::string instance_path = asm_definition_path(home_, kInstanceFileName);
    const std::string type_path = asm_definition_path(home_, kTypeFileName);
    asm_debug("Trying to open file: %s\n", instance_path.c_str());
    if (asm_read_definition_file(instance_path, instances, message) != 0) {
        asm_debug("%s\n", message.c_str());
        response.add(kAsmCannotReadFiles, message);
        return;
    }
    asm_debug("Read file %s\n", instance_path.c_str());
    // A file that holds a NUL, or is too long for a block, cannot travel as one text: it is not sent half.
    if (!response.add(0, instances)) {
        message = formatted("Error reading Definition file: %s", instance_path.c_str());
        asm_debug("%s\n", message.c_str());
        response.add(kAsmCannotReadFiles, message);
        return;
    }
    asm_debug("Trying to open file: %s\n", type_path.c_str());
    if (asm_read_definition_file(type_path, types, message) != 0) {
        asm_debug("%s\n", message.c_str());
        return;
    }
    asm_debug("Read file %s\n", type_path.c_str());
    if (!response.add(0, types)) {
        asm_debug("Error reading Definition file: %s\n", type_path.c_str());
    }
}

void ServiceManager::HandleASMPutFiles(const AsmBlock& request, AsmBlock& response) {
    if (request.strings.size() != 2) {
        response.add(kAsmInvalidData, "Illegal number of arguments for PutFiles");
        return;
    }
    std::string message;
    if (asm_write_definition_file(asm_definition_path(home_, kInstanceFileName), request.strings[0], message) != 0 ||
        asm_write_definition_file(asm_definition_path(home_, kTypeFileName), request.strings[1], message) != 0) {
        response.add(kAsmCannotWriteFiles, message);
    }
}

}  // namespace tarv::asm_manager
