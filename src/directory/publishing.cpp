#include "directory/publishing.h"

#include <array>

#include "directory/directory.h"
#include "env/log/captured_message.h"
#include "env/settings/registry.h"
#include "env/system/version.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr std::string_view kBindingAttribute = "serviceBindingInformation";
constexpr std::string_view kDnsAttribute = "serviceDNSName";
constexpr int32_t kText = kDirTypeCaseIgnore;

/// Frees an object handle however its user leaves.
class ObjectHandle {
public:
    ObjectHandle() { result_ = dir_init_object(object_, elements_); }
    ~ObjectHandle() {
        if (result_ == 0) dir_free_object(object_);
    }
    bool ok() const { return result_ == 0; }
    int32_t object() const { return object_; }
    int32_t elements() const { return elements_; }

private:
    int32_t object_ = 0, elements_ = 0, result_ = 0;
};

struct Binding {
    std::array<std::string, 4> values;
    static constexpr std::array<std::string_view, 4> kNames = {"Port", "QRV", "Protocol", "Karnet"};
};

Binding binding_of(int32_t port, std::string_view qrv_dir, std::string_view protocol, std::string_view version) {
    return {{std::to_string(port), std::string(qrv_dir), std::string(protocol), std::string(version)}};
}

void set_binding(int32_t list, int32_t index, const Binding& binding) {
    for (size_t i = 0; i < binding.kNames.size(); ++i)
        dir_set_value_named_str(list, index, binding.kNames[i], binding.values[i]);
}

bool binding_equals(int32_t list, int32_t index, const Binding& binding) {
    for (size_t i = 0; i < binding.kNames.size(); ++i) {
        std::string value;
        if (dir_get_value_named_str(list, index, binding.kNames[i], value, 4096) < 0 || value != binding.values[i])
            return false;
    }
    return true;
}

std::string object_name(std::string_view environment, std::string_view container) {
    return "cn=" + dir_escape_dn_value(environment) + "," + std::string(container);
}

int32_t create_environment(const ObjectHandle& handle, std::string_view environment, std::string_view dns_name,
                           const Binding& binding) {
    int32_t list = handle.elements();
    dir_add_element_str(list, "cn", kText, environment);
    dir_add_element_str(list, "objectClass", kText, "serviceConnectionPoint");
    int32_t keywords = dir_add_element_str(list, "keywords", kText, "Tarv Company");
    dir_set_value_str(list, keywords, 1, "TarvERP");
    int32_t bindings = dir_add_element(list, kBindingAttribute, kText);
    set_binding(list, bindings, binding);
    dir_add_element_str(list, kDnsAttribute, kText, dns_name);
    if (dir_create_object(handle.object(), kEnvironmentsContainer, "cn=" + dir_escape_dn_value(environment)) == 0) {
        al_capture_message("DirPublishNamedEnvironment", kLogInfo, "Environment %.*s published in directory\n",
                           static_cast<int>(environment.size()), environment.data());
        return 0;
    }
    al_capture_message(
        "DirPublishNamedEnvironment", 0, "Failed to publish environment %.*s in directory, error %d (%s)\n",
        static_cast<int>(environment.size()), environment.data(), dir_last_result(), dir_error_text().c_str());
    return -1;
}

/// Brings the object's binding and DNS name up to date; whether anything changed.
bool refresh_environment(int32_t list, std::string_view dns_name, const Binding& binding) {
    bool changed = false;
    int32_t bindings = dir_find_element(list, kBindingAttribute);
    if (bindings < 0) {
        bindings = dir_add_element(list, kBindingAttribute, kText);
        set_binding(list, bindings, binding);
        changed = true;
    } else if (!binding_equals(list, bindings, binding)) {
        set_binding(list, bindings, binding);
        changed = true;
    }
    int32_t dns = dir_find_element(list, kDnsAttribute);
    std::string current;
    if (dns < 0) {
        dir_add_element_str(list, kDnsAttribute, kText, dns_name);
        changed = true;
    } else if (dir_get_value_str(list, dns, 0, current, 4096) < 0 || current != dns_name) {
        dir_set_value_str(list, dns, 0, dns_name);
        changed = true;
    }
    return changed;
}

std::string text_of(const platform::RegistryData* data) {
    const auto* text = data ? std::get_if<std::string>(data) : nullptr;
    return text ? *text : std::string();
}

}  // namespace

int32_t DirPublishNamedEnvironment(std::string_view environment, std::string_view dns_name, std::string_view qrv_dir,
                                   int32_t port, std::string_view protocol) {
    std::string version;
    al_file_version(std::string(qrv_dir) + "/bin/ntvekta", version);
    return DirPublishNamedEnvironment(environment, dns_name, qrv_dir, port, protocol, version);
}

int32_t DirPublishNamedEnvironment(std::string_view environment, std::string_view dns_name, std::string_view qrv_dir,
                                   int32_t port, std::string_view protocol, std::string_view version) {
    ObjectHandle handle;
    Binding binding = binding_of(port, qrv_dir, protocol, version);
    if (!handle.ok()) {
        al_capture_message(
            "DirPublishNamedEnvironment", 0, "Failed to publish environment %.*s in directory, error %d (%s)\n",
            static_cast<int>(environment.size()), environment.data(), dir_last_result(), dir_error_text().c_str());
        return -1;
    }
    if (dir_get_object(handle.object(), object_name(environment, kEnvironmentsContainer)) != 0)
        return create_environment(handle, environment, dns_name, binding);
    if (!refresh_environment(handle.elements(), dns_name, binding)) return 0;
    if (dir_update_object(handle.object()) != 0)
        al_capture_message("DirPublishNamedEnvironment", 0,
                           "Environment %.*s already published in directory, but update of information failed (%s)",
                           static_cast<int>(environment.size()), environment.data(), dir_error_text().c_str());
    return 0;
}

int32_t DirPublishEnvironments(std::string_view host, int32_t port, std::string_view protocol, bool cluster) {
    if (!dir_available(true)) {
        al_capture_message("valmord", kLogInfo, "Directory service not available (no contact to directory server).");
        return -1;
    }
    std::string container = reg_query_value(kDirectoryKey, kDirectorySubkey, "ServiceLocation")
                                .value_or(std::string(kEnvironmentsContainer));
    dir_make_containers(container);
    int32_t result = 0;
    for (const InstallInfo& environment : reg_get_install_info()) {
        if (environment.install_type <= 1) continue;
        std::string dns_name = cluster ? dir_cluster_dns_name(environment.name, host) : std::string(host);
        if (DirPublishNamedEnvironment(environment.name, dns_name, environment.qrv_dir, port, protocol) != 0)
            result = -1;
    }
    return result;
}

int32_t dir_unpublish(std::string_view environment) {
    if (environment.empty()) return 0;
    return dir_remove_object(object_name(environment, kEnvironmentsContainer));
}

void dir_make_containers(std::string_view name) {
    {
        ObjectHandle probe;
        if (probe.ok() && dir_get_object(probe.object(), name) == 0) return;
    }
    size_t next = name.find(",cn=");
    if (next == std::string_view::npos) return;
    std::string_view parent = name.substr(next + 1);
    dir_make_containers(parent);
    std::string_view first = name.substr(0, next);
    if (starts_with_ignoring_case(first, "cn=")) first.remove_prefix(3);
    ObjectHandle handle;
    if (!handle.ok()) return;
    dir_add_element_str(handle.elements(), "cn", kText, first);
    dir_add_element_str(handle.elements(), "objectClass", kText, "container");
    if (dir_create_object(handle.object(), parent, "cn=" + std::string(first)) != 0)
        al_capture_message("valmord", 0, "Unable to create container %.*s at %.*s in the Directory, error %d (%s)\n",
                           static_cast<int>(first.size()), first.data(), static_cast<int>(name.size()), name.data(),
                           dir_last_result(), dir_error_text().c_str());
}

std::string dir_cluster_dns_name(std::string_view environment, std::string_view host) {
    auto tree = platform::read_registry(platform::Hive::kMachine);
    if (!tree) return std::string(host);
    const std::string resources = "Cluster\\Resources", groups = "Cluster\\Groups";
    auto resource_key = [&](const std::string& key) { return resources + "\\" + key; };
    std::string found;
    for (const std::string& key : tree->subkeys(resources)) {
        if (text_of(tree->find(resource_key(key), "Type")) == "Tarv Environment" &&
            text_of(tree->find(resource_key(key) + "\\Parameters", "Environment")) == environment) {
            found = key;
            break;
        }
    }
    if (found.empty()) return std::string(host);
    for (const std::string& group : tree->subkeys(groups)) {
        const auto* contains = tree->find(groups + "\\" + group, "Contains");
        const auto* members = contains ? std::get_if<std::vector<std::string>>(contains) : nullptr;
        if (!members || !al_in_multi_string(found, *members)) continue;
        for (const std::string& member : *members) {
            if (text_of(tree->find(resource_key(member), "Type")) != "Network Name") continue;
            std::string name = text_of(tree->find(resource_key(member) + "\\Parameters", "VirtualServerName"));
            if (name.empty()) name = text_of(tree->find(resource_key(member) + "\\Parameters\\1", "LastName"));
            return name.empty() ? std::string(host) : name;
        }
        break;
    }
    return std::string(host);
}

bool dir_get_supported(bool& supported) {
    auto value = reg_query_value(kDirectoryKey, kDirectorySubkey, "DirSupported");
    supported = value && !value->starts_with('0');
    return value.has_value();
}

bool dir_set_supported(bool supported) {
    return reg_store(reg_write_root(), reg_path(kDirectoryKey, kDirectorySubkey), 0, "DirSupported",
                     platform::RegistryData(std::string(supported ? "1" : "0")));
}

bool al_file_version(const std::string& file, std::string& version) {
    auto found = read_file_version(file);
    version = found.value_or(std::string());
    return found.has_value();
}

bool al_in_multi_string(std::string_view text, const std::vector<std::string>& list) {
    for (const std::string& item : list)
        if (item == text) return true;
    return false;
}

}  // namespace tarv
