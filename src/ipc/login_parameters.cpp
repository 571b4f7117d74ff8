#include "ipc/login_parameters.h"

#include "env/log/log.h"
#include "platform/library.h"

namespace tarv {

std::optional<LoginConfiguration> load_login_configuration(const std::string& path) {
    platform::Library library = platform::Library::load(path);
    if (!library) {
        log_mesg("TarvLogin", 0, "Cannot load '%s': %s", path.c_str(), platform::Library::last_failure().c_str());
        return std::nullopt;
    }
    LoginConfiguration configuration;
    configuration.get = reinterpret_cast<LoginGetParameters>(library.find("TarvLoginGetParametersEx"));
    configuration.set = reinterpret_cast<LoginSetParameters>(library.find("TarvLoginSetParametersEx"));
    configuration.daemon_port = reinterpret_cast<DaemonPortGetter>(library.find("GetDaemonPortFromRegistry"));
    return configuration;
}

}  // namespace tarv
