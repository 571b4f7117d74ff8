// tavrun, the job daemon service of an environment.

#include <cstdio>
#include <cstdlib>

#include "env/log/log.h"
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
    const int status = SvcMainEx(program, {argv, static_cast<size_t>(argc)});
    // Started by hand, the service runs in the foreground; its session's failures are only in the log otherwise.
    if (argc == 1 && !daemon.served_until_stopped()) {
        std::fprintf(stderr,
                     "%s: the job daemon session '%s' did not run until the service was stopped; %s says why.\n",
                     argv[0], kJobDaemonSession, log_get_log_path().c_str());
        return EXIT_FAILURE;
    }
    return status;
}
