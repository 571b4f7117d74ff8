// Which servers hold a table in a company: lib/tabledef<version> says so, unless the resource qdm_driver names one
// server for everything. Nothing is read before it is needed, nothing is read twice, and all that these functions
// hand out lives as long as the process.
#pragma once

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/common/auditing.h"
#include "db/common/names.h"
#include "db/common/result.h"

namespace tarv {

/// There is one record for each name, specification and preferred mark, so records are compared by address.
struct qpd_server {
    enum Flag : uint32_t {
        kAudit = 8,
        kDriver = 16,
        kHost = 32,  // stands for whatever that host's own table definitions say
        kHostQualified = 0x40,
        kPreferred = 0x200,  // for reading
        kUnreadable = 0x400,
    };

    uint32_t flags = 0;
    std::string name;           // "driver" or "host!driver"
    std::string specification;  // the driver's environment: settings separated by kSettingSeparator

    bool has(Flag flag) const { return (flags & flag) != 0; }
    bool is_audit() const { return has(kAudit); }
};

/// One full copy of a table: the servers that can reach it, to be tried in order.
using tabledef_slot = std::span<const qpd_server* const>;
using tabledef = std::vector<tabledef_slot>;
inline constexpr size_t kMaxServerSlots = 10;

inline bool same_slot(tabledef_slot a, tabledef_slot b) {
    return std::ranges::equal(a, b);
}

/// The slots of a table in a physical company, with its audit server. Never empty; a failure is logged, and is
/// E_QDM_NO_SERVER.
DbResult<tabledef> qpd_get_tabledef(std::string_view table, Compnr compnr);
/// What the definitions alone say, which may be nothing.
std::optional<tabledef> qpd_get_tabledef_servers(std::string_view table, Compnr compnr);

/// The slot that is read: the last preferred one, else the first that is no audit server. Empty when there is none.
tabledef_slot qpd_read_slot_of(const tabledef& slots);
/// The same for a table in a physical company: empty, which is logged, with E_QDM_NO_SERVER in `qdm_errno`.
tabledef_slot qpd_get_read_slot(std::string_view table, Compnr compnr);
/// Its first server; null as above.
const qpd_server* qpd_get_read_driver(std::string_view table, Compnr compnr);

/// The slot that is read for the table in every company; empty when there is no such slot.
tabledef_slot qpd_common_read_driver(std::string_view table);

/// Whether the server holds the table in some company. An audit server holds them all.
bool qpd_table_on_server(std::string_view table, const qpd_server& server);

/// The hosts of the table's audit servers, separated by commas. Nothing, with the reason in `qdm_errno`, when the
/// table's servers cannot be told.
std::optional<std::string> qpd_audit_hosts_text(std::string_view table, Compnr compnr);

/// Makes one server specification serve all tables. Only the first call counts.
void qpd_specify_server(std::string_view specification);

}  // namespace tarv
