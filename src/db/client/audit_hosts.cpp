/*
 * Answers which host a company has from a map that is filled once from the text file and then kept
 * in a forgettable holder. Lines are cut at the colon, the left side is split at commas, and each
 * item adds one entry. One bad line or conflict discards the whole map, so that lookups give
 * nothing instead of an answer from half a file.
 */
#include "db/client/audit_hosts.h"

#include <algorithm>
#include <map>

#include "env/files/directories.h"
#include "env/log/log.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr const char* kArea = "Reading audit_hosts file";
constexpr size_t kMaxLineLength = 255;

/// The default host is that of kNoCompnr.
using AuditHosts = std::map<int, std::string>;

bool add_host(AuditHosts& hosts, const std::string& item, const std::string& host) {
    // A later "*" replaces the default host, while a number that is given two different hosts is
    // an error.
    if (item == "*") {
        hosts[kNoCompnr] = host;
        return true;
    }
    const int compnr = parse_integer<int>(trim(item)).value_or(kNoCompnr);
    if (!is_valid_compnr(compnr)) {
        log_mesg(kArea, 0, "Invalid compnr %s; format must be <compnrs>:<hostname>", item.c_str());
        return false;
    }
    // `try_emplace` keeps a host that is already there, so a new entry compares equal to itself,
    // and so does a repeated one with the same host.
    const std::string& earlier = hosts.try_emplace(compnr, host).first->second;
    if (earlier == host) return true;
    log_mesg(kArea, 0, "Conflicting hostnames for compnr %03d (%s and %s)", compnr, earlier.c_str(), host.c_str());
    return false;
}

bool add_line(AuditHosts& hosts, std::string_view line) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) {
        log_mesg(kArea, 0, "Colon missing; format must be <compnrs>:<hostname>");
        return false;
    }
    // With "100,200:a:b" both companies get "a:b", since only the first colon divides.
    const std::string host(line.substr(colon + 1));
    return std::ranges::all_of(split(line.substr(0, colon), ','),
                               [&](std::string_view item) { return add_host(hosts, std::string(item), host); });
}

std::optional<AuditHosts> read_audit_hosts() {
    AuditHosts hosts;
    const StreamPtr file = al_qrv_path_list("lib/audit_hosts");
    // Without the file the map stays empty and lookups answer an empty host. An empty line still
    // goes through the inner loop once, and is rejected for its missing colon.
    for (std::string line; file && sgets_crlf(line, *file);) {
        // A longer line goes on as the next one.
        for (size_t start = 0; start == 0 || start < line.size(); start += kMaxLineLength) {
            if (!add_line(hosts, std::string_view(line).substr(start, kMaxLineLength))) return std::nullopt;
        }
    }
    return hosts;
}

}  // namespace

std::optional<std::string> qpd_audit_host(Compnr compnr) {
    // Read once, and again after the process's state is forgotten.
    struct Holder {
        std::optional<AuditHosts> hosts;
        bool unread = true;
    };
    static Holder& holder = forgettable(*new Holder);
    if (holder.unread) {
        holder.hosts = read_audit_hosts();
        // Set after a faulty file too, so its errors are not logged again at each lookup.
        holder.unread = false;
    }
    const std::optional<AuditHosts>& hosts = holder.hosts;
    if (!hosts) return std::nullopt;
    auto found = hosts->find(compnr);
    if (found == hosts->end()) found = hosts->find(kNoCompnr);
    return found != hosts->end() ? found->second : std::string();
}

}  // namespace tarv
