/*
 * Looks up the driver chain that reads a table in a company, and compares and copies the instances
 * that hold such chains.
 */
#include "sql/exec/database_instance.h"

#include "db/client/client.h"
#include "sql/base/exceptions.h"

namespace tarv {

int32_t SQLDatabaseInstance::SameDriverChain(tabledef_slot a, tabledef_slot b) const {
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const qpd_server& left = *a[i];
        const qpd_server& right = *b[i];
        // Servers are compared by position, so the same servers in another order count as a
        // different chain.
        if (left.name != right.name || left.specification != right.specification) return 0;
        if (left.has(qpd_server::kPreferred) != right.has(qpd_server::kPreferred)) return 0;
    }
    return 1;
}

std::unique_ptr<SQLDatabaseInstance> SQLDatabaseInstance::Clone() const {
    auto copy = std::make_unique<SQLDatabaseInstance>(chain);
    // The constructor takes the chain alone and leaves the attributes at their defaults, so each
    // is carried over here.
    copy->attribute1 = attribute1;
    copy->attribute2 = attribute2;
    copy->attribute3 = attribute3;
    copy->attribute4 = attribute4;
    return copy;
}

bool SQLDatabaseInstance::IsSame(const SQLDatabaseInstance& other) const {
    if (chain.empty() || other.chain.empty()) return chain.empty() && other.chain.empty();
    return SameDriverChain(chain, other.chain) != 0;
}

std::unique_ptr<SQLDatabaseInstance> qpd_read_driver_dict(std::string_view table, Compnr compnr) {
    // Cleared first, so that a non-zero value after an empty answer stems from this lookup and not
    // from an earlier call.
    qdm_errno = 0;
    const tabledef_slot chain = qpd_get_read_slot(table, compnr);
    if (chain.empty()) throw SQLExQDMError(qdm_errno != 0 ? qdm_errno : E_QDM_NO_SERVER);
    return std::make_unique<SQLDatabaseInstance>(chain);
}

}  // namespace tarv
