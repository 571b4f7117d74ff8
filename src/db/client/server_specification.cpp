#include "db/client/server_specification.h"

#include <cstdio>
#include <list>
#include <map>

#include "db/client/client.h"
#include "db/protocol/audit_columns.h"
#include "db/protocol/server_messages.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/system/host_addresses.h"
#include "ipc/remote_info.h"
#include "platform/host_address.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr char kHostSeparator = '!';
constexpr size_t kHostCacheSize = 32;

struct KnownServers {
    std::list<qpd_server> records;  // newest first
    std::map<std::string, ServerAlternatives, std::less<>> audit_slots;
    StringMap<std::optional<uint32_t>> host_addresses;
};

KnownServers& known() {
    static KnownServers& servers = forgettable(*new KnownServers);
    return servers;
}

qpd_server::Flag qpd_driver_type(std::string_view name) {
    if (name.starts_with("audit")) return qpd_server::kAudit;
    for (const std::string_view driver : {"oracle", "informix", "db2", "msql", "mysql"}) {
        if (name.starts_with(driver)) return qpd_server::kDriver;
    }
    return qpd_server::kHost;
}

/// Names that do not resolve are kept too; once the cache is full, a new name is asked every time.
std::optional<uint32_t> qpd_host_address(std::string_view name) {
    StringMap<std::optional<uint32_t>>& cache = known().host_addresses;
    if (const auto cached = cache.find(name); cached != cache.end()) return cached->second;
    const std::optional<uint32_t> address = platform::address_of_host(std::string(name));
    if (cache.size() < kHostCacheSize) cache.emplace(std::string(name), address);
    return address;
}

bool is_this_machine(std::string_view host) {
    const std::optional<uint32_t> address = qpd_host_address(host);
    return address && (address == platform::kLoopbackAddress || address == ipc_host_addr());
}

/// A host that is this machine is kept only when the user has remote details for it: a driver is then started there
/// as another user would be.
bool keeps_host(std::string_view host) {
    if (!is_this_machine(host)) return true;
    const QuietLog quiet;
    return ipc_read_remote_info(std::string(host)).has_value();
}

const qpd_server* intern(qpd_server server) {
    for (const qpd_server& record : known().records) {
        const bool same_kind = (record.flags & ~qpd_server::kUnreadable) == server.flags;
        if (same_kind && record.name == server.name && record.specification == server.specification) return &record;
    }
    return &known().records.emplace_front(std::move(server));
}

struct ServerItem {
    std::string_view name;
    std::string specification;
    bool preferred = false;
};

/// Null for an item that stands for no server.
const qpd_server* qpd_find_server(const ServerItem& item, std::string_view host) {
    std::string_view name = item.name;
    const bool host_given = name.find(kHostSeparator) != std::string_view::npos;
    if (host_given) host = take_field(name, kHostSeparator);
    const qpd_server::Flag type = qpd_driver_type(name);
    if (name.empty() || (type == qpd_server::kAudit && audit_is_disabled())) return nullptr;

    if (type == qpd_server::kHost) {
        if (host_given) {
            // The item is left out, and its failure stays the client's last error also when the other items serve.
            qdm_fail(E_QDM_NO_SERVER, "tabledef", "Unknown driver type: %s", std::string(item.name).c_str());
            return nullptr;
        }
        const bool points_back = !host.empty() && is_this_machine(name);
        return points_back ? nullptr : intern({type, std::string(name), {}});
    }
    qpd_server server{type | (item.preferred ? qpd_server::kPreferred : 0U), std::string(name), item.specification};
    if (!host.empty() && keeps_host(host)) {
        server.flags |= qpd_server::kHostQualified;
        server.name = std::string(host) + kHostSeparator + server.name;
    }
    return intern(std::move(server));
}

/// Takes what follows the opening parenthesis, up to and including the closing one.
std::string take_arguments(std::string_view& rest) {
    std::string specification;
    for (bool quoted = false; !rest.empty();) {
        const char c = rest.front();
        rest.remove_prefix(1);
        if (c == '\'') {
            quoted = !quoted;
        } else if (c == ')' && !quoted) {
            break;
        } else {
            specification += c == ',' && !quoted ? kSettingSeparator : c;
        }
    }
    return specification;
}

/// Leaves `rest` at the separator that follows the item.
ServerItem take_item(std::string_view& rest) {
    const auto take_until = [&rest](std::string_view delimiters) {
        const std::string_view taken = rest.substr(0, rest.find_first_of(delimiters));
        rest.remove_prefix(taken.size());
        return trim_right(taken);
    };
    ServerItem item{take_until("(&|:"), {}};
    item.preferred = item.name.ends_with('+');
    if (item.preferred) item.name = trim_right(item.name.substr(0, item.name.size() - 1));
    if (rest.starts_with('(')) {
        rest.remove_prefix(1);
        item.specification = take_arguments(rest);
        take_until("&|:");
    }
    return item;
}

const qpd_server* find_audit_server(std::string specification, std::string_view host) {
    const std::string name = al_getenv_nonempty("QDM_AUDIT_SERVER").value_or("audit");
    return qpd_find_server({name, std::move(specification)}, host);
}

const qpd_server* parse_audit_part(std::string_view text, std::string_view host) {
    ServerItem item = take_item(text);
    if (item.name.empty() || equal_ignoring_case(item.name, "N") || audit_is_disabled() || auditcols_in_force()) {
        return nullptr;
    }
    return equal_ignoring_case(item.name, "Y") ? find_audit_server({}, host)
                                               : find_audit_server(std::move(item.specification), item.name);
}

}  // namespace

std::vector<ServerAlternatives> parse_server_specification(std::string_view text, std::string_view host) {
    std::vector<ServerAlternatives> slots(1);
    while (!text.empty() && text.front() != ':') {
        const qpd_server* const server = qpd_find_server(take_item(text), host);
        // With audit columns, they decide which tables get an audit server.
        if (server && !(server->is_audit() && auditcols_in_force())) slots.back().push_back(server);
        if (text.starts_with('&')) slots.emplace_back();
        if (text.starts_with('&') || text.starts_with('|')) text.remove_prefix(1);
    }
    if (const qpd_server* const audit = text.empty() ? nullptr : parse_audit_part(text.substr(1), host)) {
        slots.push_back({audit});
    }
    std::erase(slots, ServerAlternatives());
    return slots;
}

tabledef_slot audit_server_slot(std::string_view host) {
    ServerAlternatives& slot = known().audit_slots[std::string(host)];
    if (const qpd_server* const server = slot.empty() ? find_audit_server({}, host) : nullptr) slot.push_back(server);
    return slot;
}

void mark_unreadable(const qpd_server& host) {
    for (qpd_server& record : known().records) {
        if (&record == &host) record.flags |= qpd_server::kUnreadable;
    }
}

void qpd_print_servers() {
    std::fputs("---------- start global server list -------------\n", stderr);
    for (const qpd_server& server : known().records) {
        std::fprintf(stderr, "server '%s' specs '%s' server %p type 0%o\n", server.name.c_str(),
                     server.has(qpd_server::kHost) ? "*remote*" : server.specification.c_str(),
                     static_cast<const void*>(&server), server.flags);
    }
    std::fputs("--------------- end server list -----------------\n", stderr);
}

}  // namespace tarv
