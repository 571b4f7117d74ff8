// What every row-source creation of a plan is given.
#pragma once

#include <cstdint>

namespace tarv {

class SQLFetchProvider;
class SQLRoleConditionSource;

/// Passed unchanged from the root of a plan down to its leaves and into its subqueries whenever the plan becomes
/// an execution tree. The two seams are not owned.
struct SQLVTCreateRSContext {
    /// The statement mode given at prepare; the table node reads bit 0x10.
    int32_t mode = 0;
    /// The session the statement runs in.
    int32_t session_id = 0;
    /// Non-zero when a table may be fetched through an in-process driver's fetch factory.
    int32_t combo_allowed = 1;
    /// Makes the table leaves; without it no table can be read.
    SQLFetchProvider* fetches = nullptr;
    /// The data-permission conditions of the user's roles, which a table adds to its fetch. Null only in tests:
    /// the statement layer refuses to build an execution tree without it.
    SQLRoleConditionSource* role_conditions = nullptr;
};

}  // namespace tarv
