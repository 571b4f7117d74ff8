// tavrun, the job daemon service of an environment.

#include "programs/tavrun/job_daemon.h"
#include "service/framework.h"
#include "service/kinds.h"
#include "text/log_converter.h"

int main(int argc, char** argv) {
    using namespace tarv;
    install_log_converter();

    const ServiceKindInfo& kind = *svc_find_kind(tarv_service_kind::job_daemon);
    JobDaemon daemon;
    const ServiceProgram program{
        .name = kind.name,
        .display_name = kind.display_name,
        .scope = ServiceScope::per_environment,
        .verbs = kVerbStart | kVerbStop | kVerbRemove,
        .init = [&](std::span<const std::string>) { return daemon.tavrun_init_service(); },
        .run = [&] { daemon.tavrun_run(); },
    };
    return SvcMainEx(program, {argv, static_cast<size_t>(argc)});
}
