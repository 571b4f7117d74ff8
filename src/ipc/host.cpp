#include "ipc/host.h"

#include <utility>

#include "env/log/log.h"
#include "ipc/connection.h"
#include "platform/system.h"

namespace tarv {
namespace {

constexpr size_t kMaxHostNameLength = 127;

std::string& short_host_name() {
    static std::string name;
    return name;
}

}  // namespace

std::string ipc_get_computer_name() {
    const platform::Result<std::string> name = platform::host_name();
    if (!name) log_mesg("ipc", 0, "gethostname() and GetComputerName() failed (error %d)", name.error().number);
    return name.value_or({});
}

const std::string& ipc_remote_host_name() {
    return short_host_name();
}

void ipc_set_remote_host_name(std::string_view name) {
    short_host_name() = name.substr(0, std::min(name.find('.'), kMaxHostNameLength));
}

void ipc_note_remote_host(const al_stream& input) {
    static bool noted = false;
    if (std::exchange(noted, true) || !ipc_connection_of(input)) return;
    ipc_set_remote_host_name(platform::canonical_host_name().value_or({}));
}

}  // namespace tarv
