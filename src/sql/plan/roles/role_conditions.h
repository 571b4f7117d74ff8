// The data permissions of the user's table roles: the rows of a table and company that they let a statement read,
// and whether they allow an update or a delete of the table at all.
#pragma once

#include <cstdint>
#include <string_view>

#include "sql/client/compnr_map.h"
#include "sql/plan/conditions/search_condition.h"
#include "sql/plan/context.h"

namespace tarv {

class SQLVTreeData;

/// The operations that sql_role_get is asked about.
enum SQLRoleOperation : int32_t { kRoleUpdate = 0, kRoleDelete = 1 };

/// 1 when the user's roles allow the operation on the table, else 0. Each role is asked for `mapped_compnr`, and
/// for `compnr` as well when the two differ: a role whose applicable letter is R refuses an update, one with R, M or
/// W a delete; "-" and no entry refuse neither. The first role that refuses decides. A superuser may do both.
int32_t sql_role_get(int32_t mode, std::string_view table, int32_t compnr, int32_t mapped_compnr);

/// The plan condition that the user's roles put on the rows of `table` in company `compnr`, owned by the caller;
/// null when no restriction applies, "1 = 0" when the roles grant nothing. Every SQLException of a role carries its
/// name: "Syntax error in role 'NAME': " and the message.
SQLVTSCSearchCondPtr sql_role_cond_build(SQLVTreeData& data, std::string_view table, int32_t compnr);

/// The condition that no row satisfies: 1 = 0.
SQLVTSCSearchCondPtr sql_role_cond_false();

/// The role conditions through the roles cache, for the table leaves of every execution tree.
class SQLRolesConditionSource final : public SQLRoleConditionSource {
public:
    /// SQLRolesCachedSearchCond::Get with the tree data that the table passes in the context.
    SQLSearchCondPtr Get(std::string_view table, int32_t compnr, const SQLVTCreateRSContext& context) override;
    /// sql_role_get.
    int32_t Allows(int32_t operation, std::string_view table, int32_t compnr, int32_t mapped_compnr) override {
        return sql_role_get(operation, table, compnr, mapped_compnr);
    }
    /// compnr_map_number.
    int32_t MapCompnr(std::string_view table, int32_t compnr) override { return compnr_map_number(table, compnr); }
};

/// The one source that statements hand to their execution trees.
SQLRoleConditionSource& sql_roles_condition_source();

}  // namespace tarv
