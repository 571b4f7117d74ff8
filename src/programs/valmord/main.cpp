// The login daemon: remote users log on and get the boot program of an environment as their own account.
#include <thread>

#include "env/log/log.h"
#include "programs/valmord/daemon.h"
#include "programs/valmord/local_logon.h"
#include "programs/valmord/service_manager.h"
#include "programs/valmord/sign_on.h"
#include "programs/valmord/sso_logon.h"

namespace {

int start_local_listener() {
    tarv::platform::Result<tarv::platform::Descriptor> listener = tarv::logind_listen_locally();
    if (!listener) {
        tarv::log_mesg("TarvLogindInit()", 0, "CreateNamedPipe: error %d", listener.error().number);
        return listener.error().number;
    }
    try {
        std::thread(tarv::NPListener, std::move(*listener)).detach();
    } catch (const std::system_error& failure) {
        return failure.code().value();
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    tarv::logind_daemon().hooks.start_pipe_listener = start_local_listener;
    tarv::logind_set_sign_on(tarv::sso_sign_on);
    tarv::logind_install_service_manager(tarv::logind_daemon().hooks);
    return tarv::logind_program_main({argv, static_cast<size_t>(argc)});
}
