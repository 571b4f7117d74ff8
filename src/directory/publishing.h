// The environments of this host published in the directory as service connection points, so that clients find
// them without configuration. Nothing here stops its caller: each outcome is left as the captured message (see
// env/log/captured_message.h) for the caller to log, and reported by the result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

// SOFTWARE\Tarv\Services\Directory, whose values "DirSupported", "ServiceLocation" and "DomainController" apply.
inline constexpr std::string_view kDirectoryKey = "Services";
inline constexpr std::string_view kDirectorySubkey = "Directory";
inline constexpr std::string_view kEnvironmentsContainer = "cn=Environments,cn=Tarv,cn=system";

/// Publishes every installed environment whose install type is above 1; 0 when all succeeded, -1 when the directory
/// is not reachable or any publication failed. With `cluster` the DNS name is the cluster's virtual server name.
int32_t DirPublishEnvironments(std::string_view host, int32_t port, std::string_view protocol, bool cluster);
/// Publishes or updates one environment, with the version of its bin/ntvekta; 0 or -1.
int32_t DirPublishNamedEnvironment(std::string_view environment, std::string_view dns_name, std::string_view qrv_dir,
                                   int32_t port, std::string_view protocol);
/// The same with the runtime version given.
int32_t DirPublishNamedEnvironment(std::string_view environment, std::string_view dns_name, std::string_view qrv_dir,
                                   int32_t port, std::string_view protocol, std::string_view version);
/// Removes the environment's object; 0 for an empty name.
int32_t dir_unpublish(std::string_view environment);
/// Creates every missing container of `name`, outermost first.
void dir_make_containers(std::string_view name);
/// The virtual server name of the cluster group that holds the environment's resource, or `host`.
std::string dir_cluster_dns_name(std::string_view environment, std::string_view host);

/// Whether "DirSupported" could be read; `supported` is whether it is present and does not begin with '0'.
bool dir_get_supported(bool& supported);
bool dir_set_supported(bool supported);

/// The version text of a program or library; false when it has none.
bool al_file_version(const std::string& file, std::string& version);
bool al_in_multi_string(std::string_view text, const std::vector<std::string>& list);

}  // namespace tarv
