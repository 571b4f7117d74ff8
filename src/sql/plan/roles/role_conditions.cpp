/*
 * Turns the condition texts and permission letters of the user's table roles into one search
 * condition on a table's rows, and answers whether the roles let the table be changed. Texts are
 * parsed entry by entry, merged into grants and denials for each role, ORed over the roles and
 * ANDed over the asked and the mapped company. A null condition means every row only when the
 * status says granted, so the two must be read together. The outcome is kept in the roles cache,
 * from which each request makes its own evaluable condition.
 */
#include "sql/plan/roles/role_conditions.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>

#include "db/client/client.h"
#include "db/common/permission.h"
#include "env/users/roles.h"
#include "sql/base/exceptions.h"
#include "sql/base/settings.h"
#include "sql/plan/conditions/comparison.h"
#include "sql/plan/conditions/connectives.h"
#include "sql/plan/expressions/constants.h"
#include "sql/plan/nodes/table.h"
#include "sql/plan/parse/tree_data.h"
#include "sql/plan/roles/condition_actions.h"
#include "sql/plan/roles/condition_parse.h"
#include "sql/plan/roles/roles_cache.h"

namespace tarv {
namespace {

/// What one role, or all of them, give for a table and company: a condition or none, and whether anything is
/// granted (kGranted; with no condition, every row).
enum RoleStatus : int32_t { kNothingGranted = 1, kGranted = 2 };

struct RoleCondition {
    SQLVTSCSearchCondPtr condition;
    int32_t status = kNothingGranted;
};

// Null is a missing operand here, not a condition that holds: this and sql_vtsc_or hand back the
// other side. Callers for whom null means every row must test for it before an OR.
SQLVTSCSearchCondPtr sql_vtsc_and(SQLVTSCSearchCondPtr a, SQLVTSCSearchCondPtr b) {
    if (a == nullptr) return b;
    if (b == nullptr) return a;
    return std::make_unique<SQLVTSCAnd>(std::move(a), std::move(b));
}

SQLVTSCSearchCondPtr sql_vtsc_or(SQLVTSCSearchCondPtr a, SQLVTSCSearchCondPtr b) {
    if (a == nullptr) return b;
    if (b == nullptr) return a;
    return std::make_unique<SQLVTSCOr>(std::move(a), std::move(b));
}

// An entry list that is present but empty counts as none, which lets table_permission take front()
// unchecked and go on to the next key.
const PermissionVariants* entries_at(al_role& role, std::string_view table, int32_t compnr, int level) {
    const PermissionVariants* entries = find_permission(role, convert_name_for_level(table, compnr, level));
    return entries != nullptr && !entries->empty() ? entries : nullptr;
}

/// The value of the first entry at the table, module, package and general keys; kPermNone without one.
int32_t table_permission(al_role& role, std::string_view table, int32_t compnr) {
    // The keys are tried in rising order and the first with entries decides, even when its letter
    // is kPermNone.
    for (int level = kKeyTableCompany; level <= kLastTableKey; ++level) {
        if (const PermissionVariants* entries = entries_at(role, table, compnr, level)) return entries->front().level;
    }
    return kPermNone;
}

SQLVTSCSearchCondPtr sql_role_cond_parse_for_table(SQLVTreeData& data, std::string_view table,
                                                   const std::string& text) {
    SQLVTTable description{std::string(table), std::nullopt};
    SQLVTSCSearchCondPtr condition = sql_role_cond_parse(data, text, description);
    if (condition == nullptr)
        throw SQLException("QR000", kRoleCondNativeError, "Syntax error in role for table " + std::string(table));
    // Only the two checks stand inside the try: their errors become QR003 with the message kept,
    // while an SQLException of the parser itself keeps its own state.
    try {
        condition->CheckArrayUse();
        condition->CheckTypes();
    } catch (const SQLException& error) {
        throw SQLException("QR003", kRoleCondNativeError, error.GetMessage());
    }
    return condition;
}

struct LevelConditions {
    SQLVTSCSearchCondPtr grant;
    SQLVTSCSearchCondPtr deny;
};

LevelConditions sql_role_cond_collect(SQLVTreeData& data, al_role& role, std::string_view table, int32_t compnr,
                                      int level) {
    LevelConditions found;
    const PermissionVariants* entries = entries_at(role, table, compnr, level);
    if (entries == nullptr) return found;
    for (const role_perm& entry : *entries) {
        SQLVTSCSearchCondPtr condition = sql_role_cond_parse_for_table(data, table, entry.condition_text);
        if (entry.level == kPermNone) {
            // Example: denying entries "qty > 10" and "name = 'abc'" leave NOT (qty > 10) AND NOT
            // (name = 'abc'); as granting entries they would give qty > 10 OR name = 'abc'.
            found.deny = sql_vtsc_and(std::move(found.deny), std::make_unique<SQLVTSCNot>(std::move(condition)));
        } else {
            found.grant = sql_vtsc_or(std::move(found.grant), std::move(condition));
        }
    }
    return found;
}

RoleCondition sql_role_cond_for_role(SQLVTreeData& data, al_role& role, std::string_view table, int32_t compnr) {
    LevelConditions own = sql_role_cond_collect(data, role, table, compnr, kKeyTableCompanyCondition);
    LevelConditions all = sql_role_cond_collect(data, role, table, compnr, kKeyTableCondition);
    // Without a right to the table itself, rows come only from granting entries. A denial alone
    // grants nothing, so all.deny is unused and own.deny counts only beside all.grant. Example:
    // all.grant A, own.deny NOT B and own.grant C give (A AND NOT B) OR C. A null result means
    // nothing granted, which the status has to say.
    if (table_permission(role, table, compnr) == kPermNone) {
        SQLVTSCSearchCondPtr condition =
            all.grant != nullptr
                ? sql_vtsc_or(sql_vtsc_and(std::move(all.grant), std::move(own.deny)), std::move(own.grant))
                : std::move(own.grant);
        int32_t status = condition != nullptr ? kGranted : kNothingGranted;
        return {std::move(condition), status};
    }
    // The table right already opens every row, so a grant matters only beside a denial, as the way
    // back in for rows that the denial shuts out. Example: all.deny NOT B with all.grant A gives A
    // OR NOT B, while own.grant C alone leaves null, that is every row.
    SQLVTSCSearchCondPtr general =
        all.deny != nullptr ? sql_vtsc_or(std::move(all.grant), std::move(all.deny)) : nullptr;
    SQLVTSCSearchCondPtr restricted = sql_vtsc_and(std::move(general), std::move(own.deny));
    if (restricted == nullptr) return {nullptr, kGranted};
    return {sql_vtsc_or(std::move(restricted), std::move(own.grant)), kGranted};
}

// One and the same role must grant both companies: the mapped one is asked first, and a refusal by
// either makes the role grant nothing.
RoleCondition sql_role_cond_compat(SQLVTreeData& data, al_role& role, std::string_view table, int32_t compnr) {
    int32_t mapped = compnr_map_number(table, compnr);
    RoleCondition first = sql_role_cond_for_role(data, role, table, mapped);
    if (first.status == kNothingGranted || mapped == compnr) return first;
    RoleCondition second = sql_role_cond_for_role(data, role, table, compnr);
    int32_t status = std::min(first.status, second.status);
    if (second.status == kNothingGranted) return {nullptr, status};
    return {sql_vtsc_and(std::move(first.condition), std::move(second.condition)), status};
}

RoleCondition sql_role_cond_for_roles(SQLVTreeData& data, std::string_view table, int32_t compnr) {
    RoleCondition result;
    bool compatible = sql_resource_compat_roles();
    for (al_role& role : role_get(RoleType::kTable)) {
        RoleCondition own;
        try {
            own = compatible ? sql_role_cond_compat(data, role, table, compnr)
                             : sql_role_cond_for_role(data, role, table, compnr);
        } catch (const SQLException& error) {
            throw SQLException(error.GetSQLState(), error.GetNativeError(),
                               "Syntax error in role '" + role.name + "': " + error.GetMessage());
        }
        if (own.status == kNothingGranted) continue;
        result.status = std::max(result.status, own.status);
        // This role opens every row. ORing its null would drop it and leave the other roles'
        // restrictions standing, so the result is emptied instead. The roles behind it are not
        // parsed, so their syntax errors are not raised.
        if (own.condition == nullptr) {
            result.condition = nullptr;
            break;
        }
        result.condition = sql_vtsc_or(std::move(result.condition), std::move(own.condition));
    }
    // With no grant the pointer is still null, which callers would take for every row; 1 = 0
    // replaces it.
    if (result.status == kNothingGranted) result.condition = sql_role_cond_false();
    return result;
}

/// Whether one role allows the operation in one company: no applicable letter between "-" and `limit`.
bool role_allows(al_role& role, std::string_view table, int32_t compnr, int32_t limit) {
    auto refuses = [&](int32_t value) { return value > kPermNone && value < limit; };
    if (refuses(table_permission(role, table, compnr))) return false;
    for (int level : {kKeyTableCompanyCondition, kKeyTableCondition}) {
        const PermissionVariants* entries = entries_at(role, table, compnr, level);
        if (entries == nullptr) continue;
        // One refusing entry is enough, whatever rows its condition names: the texts are not
        // parsed here.
        if (std::ranges::any_of(*entries, [&](const role_perm& entry) { return refuses(entry.level); })) return false;
    }
    return true;
}

}  // namespace

SQLVTSCSearchCondPtr sql_role_cond_false() {
    auto one = std::make_unique<SQLVTSCGenericRowValueConstr>();
    one->AddElement(std::make_unique<SQLVTSCIntegerConst>(1));
    auto zero = std::make_unique<SQLVTSCGenericRowValueConstr>();
    zero->AddElement(std::make_unique<SQLVTSCIntegerConst>(0));
    return std::make_unique<SQLVTSCComparison>(std::move(one), SQLVTSCComparison::kEqual, std::move(zero));
}

SQLVTSCSearchCondPtr sql_role_cond_build(SQLVTreeData& data, std::string_view table, int32_t compnr) {
    if (is_superuser()) return nullptr;
    RoleCondition own = sql_role_cond_for_roles(data, table, compnr);
    // In compatible mode each role was already asked for both companies; otherwise the mapped
    // company gets its own pass over the roles. Example: role A grants only company 100, role B
    // only the mapped company 0. Here their conditions are ANDed; in compatible mode neither role
    // covers both, which gives 1 = 0.
    if (own.status == kNothingGranted || sql_resource_compat_roles()) return std::move(own.condition);
    int32_t mapped = compnr_map_number(table, compnr);
    if (mapped == compnr) return std::move(own.condition);
    RoleCondition in_mapped = sql_role_cond_for_roles(data, table, mapped);
    if (in_mapped.status == kNothingGranted) return std::move(in_mapped.condition);
    return sql_vtsc_and(std::move(own.condition), std::move(in_mapped.condition));
}

SQLSearchCondPtr SQLRolesCachedSearchCond::Get(SQLVTreeData& data, std::string_view table, int32_t compnr,
                                               const SQLVTCreateRSContext& context) {
    SQLRolesCacheKey key(table, compnr);
    const SQLVTSCSearchCond* condition = nullptr;
    try {
        int32_t language_used = 0;
        // A cached failure leaves Retrieve as SQLException or bad_alloc, which the handler below
        // does not catch, so it reaches the caller without a second build.
        sql_roles_cache_find(key).Retrieve(condition, language_used);
        if (language_used != 0) data.language_used = 1;
    } catch (const HashExNotExists&) {
        SQLVTSCSearchCondPtr built;
        try {
            built = sql_role_cond_build(data, table, compnr);
        } catch (const SQLException& error) {
            sql_roles_cache_insert(key, std::make_unique<SQLRolesCachedException>(
                                            error.GetSQLState(), error.GetNativeError(), error.GetMessage()));
            throw;
        } catch (const std::bad_alloc&) {
            sql_roles_cache_insert(key, std::make_unique<SQLRolesCachedBadAlloc>());
            throw;
        }
        // The plain pointer is taken before the cache becomes the owner; moving the owning pointer
        // leaves the condition itself in place.
        condition = built.get();
        sql_roles_cache_insert(key, std::make_unique<SQLRolesCachedSearchCond>(std::move(built), data.language_used));
    }
    return condition != nullptr ? condition->CreateRS(context) : nullptr;
}

int32_t sql_role_get(int32_t mode, std::string_view table, int32_t compnr, int32_t mapped_compnr) {
    if (is_superuser()) return 1;
    int32_t limit = mode == kRoleDelete ? kPermDelete : kPermModify;
    for (al_role& role : role_get(RoleType::kTable)) {
        if (!role_allows(role, table, mapped_compnr, limit)) return 0;
        if (compnr != mapped_compnr && !role_allows(role, table, compnr, limit)) return 0;
    }
    return 1;
}

SQLSearchCondPtr SQLRolesConditionSource::Get(std::string_view table, int32_t compnr,
                                              const SQLVTCreateRSContext& context) {
    if (context.tree_data == nullptr)
        sql_internal_error(__FILE__, __LINE__, "SQLRolesConditionSource::Get() called without tree data");
    return SQLRolesCachedSearchCond::Get(*context.tree_data, table, compnr, context);
}

SQLRoleConditionSource& sql_roles_condition_source() {
    static SQLRolesConditionSource source;
    return source;
}

}  // namespace tarv
