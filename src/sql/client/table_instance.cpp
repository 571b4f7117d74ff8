/*
 * Maps the caller's company to the one that holds the table, then has the dictionary lookup build
 * the driver instance for that one.
 */
#include "sql/client/table_instance.h"

#include "db/client/client.h"
#include "db/common/errors.h"
#include "sql/base/exceptions.h"

namespace tarv {

std::unique_ptr<SQLDatabaseInstance> sql_table_instance(std::string_view table, int32_t compnr) {
    // Cleared so that a code left by an earlier call is not reported for this one.
    qdm_errno = 0;
    const Compnr physical = c_map_compnr(table, static_cast<Compnr>(compnr));
    if (physical < 0) throw SQLExQDMError(qdm_errno != 0 ? qdm_errno : E_QDM_BAD_COMPNR);
    return qpd_read_driver_dict(table, physical);
}

}  // namespace tarv
