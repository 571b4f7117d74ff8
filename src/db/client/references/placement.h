// Who does the reference work: the driver, when all the tables concerned are on its server, or else the client.
#pragma once

#include <cstdint>
#include <optional>

#include "db/client/records.h"
#include "db/common/result.h"

namespace tarv {

/// Of the cursor's table and company.
const ReferencePlacement& c_ref_placement(dbc_cursor& cursor);

struct ReferenceWork {
    uint32_t driver_flags = 0;  // kDriverChecksParents and kDriverChecksChildren
    bool driver_cascades = false;
    bool client_cascades = false;  // never both; neither when there is nothing to cascade and the table is audited
};

/// For an insert, which has no `change`, a delete or an update. Fails with 215 while the driver's part in the
/// change's cascades cannot be decided, as when they go through more tables than one survey lists.
DbResult<ReferenceWork> c_reference_work(dbc_cursor& cursor, std::optional<ParentChange> change);

/// The company in which a row of the cursor has its parent.
inline Compnr parent_company(const dbc_cursor_state& state, ReferenceMode mode) {
    return mode.physical_company() ? state.phys_compnr : state.compnr;
}

/// Fails with `error` when the referencing table has no dictionary, which is logged.
DbResult<const qpd_table*> child_table_of(const qpd_ref_to& reference, int32_t error);

}  // namespace tarv
