// What every row-source creation of a plan is given.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "sql/exec/conditions/search_condition.h"

namespace tarv {

class SQLFetchProvider;
class SQLParameter;
class SQLVTreeData;
struct SQLVTCreateRSContext;

/// The data permissions of the user's roles, which a table node adds to the leaf that reads the table.
class SQLRoleConditionSource {
public:
    virtual ~SQLRoleConditionSource() = default;

    /// A new evaluable condition over the columns of `table` (its schema columns, then the company-number column),
    /// owned by the caller, that the rows read for the physical company `compnr` must meet; null when the roles put
    /// no condition on the table. A role condition that cannot be built raises its error at every call. The table
    /// passes its statement's tree data in `context`; a condition that reads multi-language texts sets its
    /// language-dependence flag.
    virtual SQLSearchCondPtr Get(std::string_view table, int32_t compnr, const SQLVTCreateRSContext& context) = 0;
    /// 1 when the user's roles allow `operation` (0 update, 1 delete) on `table` in company `compnr`, which the
    /// company map makes `mapped_compnr`; else 0.
    virtual int32_t Allows(int32_t operation, std::string_view table, int32_t compnr, int32_t mapped_compnr) = 0;
    /// The company that the company map of `table` makes of `compnr`; `compnr` itself without a pair for it.
    virtual int32_t MapCompnr(std::string_view table, int32_t compnr) = 0;
};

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
    /// The tree data of the statement whose table asks the role conditions; set by the table for that call only.
    SQLVTreeData* tree_data = nullptr;
    /// The join parameters of the company-number joins whose cloners will copy this part of the plan for each
    /// company: only a table whose company comes from one of them can be read. Set by those joins for their right
    /// side, for that call only.
    const std::vector<SQLParameter*>* cloned_parameters = nullptr;
};

}  // namespace tarv
