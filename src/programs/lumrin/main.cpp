// lumrin, the shared memory server of an environment.

#include "programs/lumrin/server.h"
#include "service/framework.h"
#include "service/kinds.h"
#include "text/log_converter.h"

int main(int argc, char** argv) {
    using namespace tarv;
    install_log_converter();

    const ServiceKindInfo& kind = *svc_find_kind(tarv_service_kind::shared_memory);
    SharedMemoryServer server;
    const ServiceProgram program{
        .name = kind.name,
        .display_name = kind.display_name,
        .scope = ServiceScope::per_environment,
        .verbs = kVerbStart | kVerbStop | kVerbRemove,
        .init = [&](std::span<const std::string>) { return server.lumrin_service_body(); },
        .run = [&] { server.lumrin_command_thread(); },
    };
    return SvcMainEx(program, {argv, static_cast<size_t>(argc)});
}
