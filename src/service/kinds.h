// The product's services: what they are called, where their programs lie, and how they are to be started.
// `flags` choose the registry's view, as in env/settings/registry.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/service_records.h"

namespace tarv {

enum class tarv_service_kind : int32_t { login = 1, shared_memory = 3, job_daemon = 4 };

struct ServiceKindInfo {
    tarv_service_kind kind;
    std::string_view name;
    std::string_view display_name;
    std::string_view program;
    bool per_environment;
};

inline constexpr ServiceKindInfo svc_kind_table[] = {
    {tarv_service_kind::login, "TarvLogicService", "Zelto Halden Logic Service", "valmord", false},
    {tarv_service_kind::shared_memory, "TarvSharedMemory", "Zelto Halden Shared Memory", "lumrin", true},
    {tarv_service_kind::job_daemon, "TarvJobDaemon", "Zelto Halden Job Daemon", "tavrun", true},
};

/// Null for a number that is no kind.
const ServiceKindInfo* svc_find_kind(tarv_service_kind kind);

/// A service of the product. The login service is the same for every environment.
struct ServiceId {
    tarv_service_kind kind;
    std::string_view environment;
};

/// Names fit into this many bytes, with room to spare.
inline constexpr size_t kServiceNameSize = 260;

/// Empty for an unknown kind, and for a name that is too long.
std::optional<std::string> svc_name(ServiceId service);
std::optional<std::string> svc_display_name(ServiceId service);

/// Empty for an unknown kind. A directory that cannot be determined is left out of the path, and `failure` says why.
std::optional<std::string> svc_program_path(ServiceId service, std::string_view host, int flags, std::string& failure);

/// Where the machine-wide programs of `host` (empty: this one) lie. Empty when that cannot be found, and `failure`
/// then says why; the caller reports it.
std::optional<std::string> get_generic_service_dir(std::string_view host, int flags, std::string& failure);

/// Whether an environment runs on a cluster, and whether the machine-wide services do.
bool svc_environment_clustered(std::string_view environment, int flags);
bool svc_mark_environment_clustered(std::string_view environment, int flags, bool clustered);
bool svc_machine_clustered(int flags);
bool svc_mark_machine_clustered(int flags, bool clustered);

/// Any other number stands for `automatic`.
enum class StartupMode : int32_t { manual = 0, automatic = 1, automatic_unless_clustered = 2, keep = 3 };

platform::StartType svc_resolve_start_type(ServiceId service, StartupMode mode, int flags);

}  // namespace tarv
