#include <cerrno>

#include "platform/cluster_node.h"
#include "programs/kandel/arguments.h"
#include "programs/kandel/events.h"
#include "programs/kandel/kandel.h"
#include "service/installation.h"

using namespace tarv;

int TarvSvcNameGet(int kind, const char* environment, char* name) {
    return TarvSvcNameGetEx(kind, environment, name, nullptr);
}

int TarvSvcNameGetEx(int kind, const char* environment, char* name, char* display) {
    const ServiceId service = service_id(kind, environment);
    return deliver(svc_name(service), name, kServiceNameSize) &&
           (!display || deliver(svc_display_name(service), display, kServiceNameSize));
}

int TarvSvcPathGet(int kind, const char* environment, char* path, int size) {
    return TarvSvcPathGetEx2(kind, environment, path, size, nullptr, 0);
}

int TarvSvcPathGetEx2(int kind, const char* environment, char* path, int size, const char* host, int flags) {
    std::string failure;
    const std::optional<std::string> found =
        svc_program_path(service_id(kind, environment), text(host), flags, failure);
    if (!failure.empty()) kandel_report_error(failure, __LINE__);
    return deliver(found, path, size);
}

int GetTarvServiceDir(char* directory, int size) {
    return GetTarvServiceDirOnHost(nullptr, directory, size);
}

int GetTarvServiceDirOnHost(const char* host, char* directory, int size) {
    std::string failure;
    const std::optional<std::string> found = get_generic_service_dir(text(host), 0, failure);
    if (!failure.empty()) kandel_report_error(failure, __LINE__);
    return deliver(found, directory, size);
}

int GetStartupModeOfService(int kind, const char* environment, int mode) {
    return GetStartupModeOfServiceEx(kind, environment, mode, 0);
}

int GetStartupModeOfServiceEx(int kind, const char* environment, int mode, int flags) {
    return svc_resolve_start_type(service_id(kind, environment), StartupMode{mode}, flags) ==
           platform::StartType::automatic;
}

int SetQrvClusterEnabled(const char* environment, int flags, int enabled) {
    return svc_mark_environment_clustered(text(environment), flags, enabled != 0);
}

int SetNonQrvServicesClusterEnabled(int flags, int enabled) {
    return svc_mark_machine_clustered(flags, enabled != 0);
}

int GetQrvClusterEnabled(const char* environment, int flags) {
    return svc_environment_clustered(text(environment), flags);
}

int GetNonQrvServicesClusterEnabled(int flags) {
    return svc_machine_clustered(flags);
}

int IsCluster() {
    struct Answer {
        bool is_node;
        int error;
    };
    static const Answer answer = [] {
        const bool is_node = platform::is_cluster_node();
        return Answer{is_node, errno};
    }();
    errno = answer.error;
    return answer.is_node;
}

void UpnToDomainName(char* target, const char* account) {
    deliver_whole(tarv::UpnToDomainName(text(account)), target);
}
