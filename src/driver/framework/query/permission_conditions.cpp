/*
 * Turns what the user's roles allow on a table into conditions that keep forbidden rows out of a
 * query. Where no role entry names a company, the condition is joined to the block's WHERE once.
 * Other tables, and targets of references, get a qps_permission, whose grant is worked out when a
 * logical company is first met and is then tested row by row. Within a role the more specific key
 * goes first; the roles are joined with OR. A super user gets no conditions.
 */
#include "driver/framework/query/permission_conditions.h"

#include <algorithm>

#include "driver/common/resources.h"
#include "driver/framework/query/costs.h"
#include "driver/framework/query/evaluation.h"
#include "driver/framework/query/references.h"
#include "driver/framework/query/role_conversion.h"

namespace tarv::driver {
namespace {

using Grant = qps_permission::Grant;

// Lengths of the name prefixes under which names_a_company looks: for abcde100 it tries abcde100,
// abcde, ab and *.
constexpr size_t kModuleLength = 5;
constexpr size_t kPackageLength = 2;
constexpr int kConditionLevels[] = {kKeyTableCompanyCondition, kKeyTableCondition};

/// Calls `visit` for the roles in their order, until it returns true.
template <class Visit>
bool any_role(Visit visit) {
    return std::ranges::any_of(role_get(RoleType::kTable), visit);
}

/// The rows that a statement changes take more than the right to read them.
PermissionLevel level_needed(const qps_table& table) {
    const qps_query& query = table.block->query;
    if (!query.changes_rows() || table.block != query.main) return kPermRead;
    return query.description.kind == ViewStatement::Kind::kUpdate ? kPermModify : kPermDelete;
}

// The first level that has entries decides, even if a later level would give more, and only its
// first entry counts.
PermissionLevel plain_permission(al_role& role, const qps_table& table, int compnr) {
    for (int level = kKeyTableCompany; level <= kLastTableKey; ++level) {
        const PermissionEntries entries = get_perm_entry(role, table.name, compnr, level);
        if (!entries.empty()) return entries.front().value;
    }
    return kPermNone;
}

/// Works out what the roles allow on one table.
class GrantBuilder {
public:
    explicit GrantBuilder(qps_table& table)
        : table_(table), arena_(table.block->query.arena), needed_(level_needed(table)) {}

    /// Both companies must be granted: by any two roles, or in the older way by the same one.
    Grant in_companies(int physical, int logical) {
        // Say the physical company is 100 and the logical one 200, and one role grants 100,
        // another 200. The split form below gives access; this one asks a single role for both and
        // refuses.
        if (physical == logical || dbs_settings().tarv_sql_compat_roles != 0) {
            return qs_perm_roles_expression(physical, logical);
        }
        return both(qs_perm_roles_expression(physical, physical), qs_perm_roles_expression(logical, logical));
    }

private:
    // A null member means that there is no such condition, not that the condition is false.
    struct LevelConditions {
        qp_node* allowing = nullptr;
        qp_node* denying = nullptr;  // as what a row must satisfy
    };

    qp_node* qs_perm_and(qp_node* a, qp_node* b) { return qs_join(arena_, a, b, QpConnective::kAnd); }
    qp_node* qs_perm_or(qp_node* a, qp_node* b) { return qs_join(arena_, a, b, QpConnective::kOr); }

    Grant both(const Grant& a, const Grant& b) {
        // Access without a condition covers every row, so joining with null has to leave the other
        // condition as it is.
        return a.access && b.access ? Grant{true, qs_perm_and(a.condition, b.condition)} : Grant{};
    }

    std::optional<LevelConditions> qs_perm_level_conditions(al_role& role, int compnr, int level) {
        LevelConditions conditions;
        for (const al_role_perm& entry : get_perm_entry(role, table_.name, compnr, level)) {
            // As in the check of a row, a condition without a grade leaves the row to the next key.
            if (!entry.condition || entry.value == kPermUndecided) continue;
            // With kPermModify needed, a condition that grades its rows kPermRead denies them. It
            // is converted to its opposite, which is why the denying ones join with AND.
            const bool denies = entry.value < needed_;
            qp_node* condition = qs_perm_convert_condition(table_, entry, denies);
            // One condition that cannot be converted costs the whole role its access; skipping a
            // denying one would show too many rows.
            if (!condition) return std::nullopt;
            if (denies) {
                conditions.denying = qs_perm_and(conditions.denying, condition);
            } else {
                conditions.allowing = qs_perm_or(conditions.allowing, condition);
            }
        }
        return conditions;
    }

    /// The conditions for the company go before those for all companies, and those before the plain permission.
    Grant qs_perm_role_expression(al_role& role, int compnr) {
        const auto own = qs_perm_level_conditions(role, compnr, kKeyTableCompanyCondition);
        const auto all = qs_perm_level_conditions(role, compnr, kKeyTableCondition);
        if (!own || !all) return {};
        // Without the plain permission a row needs an allowing condition. If D is allowed for all
        // companies, and this company denies A and allows B, the result is (D and not A) or B.
        // With nothing allowed there is no access.
        if (plain_permission(role, table_, compnr) < needed_) {
            qp_node* general = all->allowing ? qs_perm_and(all->allowing, own->denying) : nullptr;
            qp_node* condition = qs_perm_or(general, own->allowing);
            return {condition != nullptr, condition};
        }
        // Here rows that no condition names are open. If C is denied for all companies, and this
        // company denies A and allows B, the result is (not C and not A) or B. With nothing
        // denied, the allowing conditions are dropped, as they would only narrow the grant.
        qp_node* general = qs_perm_and(all->denying ? qs_perm_or(all->allowing, all->denying) : nullptr, own->denying);
        return {true, general ? qs_perm_or(general, own->allowing) : nullptr};
    }

    Grant qs_perm_roles_expression(int first, int second) {
        Grant granted;
        const bool unrestricted = any_role([&](al_role& role) {
            Grant grant = qs_perm_role_expression(role, first);
            if (grant.access && second != first) grant = both(grant, qs_perm_role_expression(role, second));
            if (grant.access) granted = {true, qs_perm_or(granted.condition, grant.condition)};
            // A role without a condition ends the walk, and what was gathered before is thrown
            // away: keeping it would hide rows that this role shows.
            return grant.access && !grant.condition;
        });
        return unrestricted ? Grant{true} : granted;
    }

    qps_table& table_;
    qp_arena& arena_;
    PermissionLevel needed_;
};

bool names_a_company(al_role& role, std::string_view table) {
    const std::string_view names[] = {table, table.substr(0, kModuleLength), table.substr(0, kPackageLength), "*"};
    return std::ranges::any_of(names, [&](std::string_view name) {
        return std::ranges::any_of(dbs_perm_entries_of_name(role, name),
                                   [](const al_role_perm& entry) { return entry.compnr != kNoCompnr; });
    });
}

void qs_mark_permission_tables(qps_query& query) {
    for (qps_table* table : query.tables) {
        if (any_role([&](al_role& role) { return names_a_company(role, table->name); })) {
            table->flags |= kTableCompanyPermissions;
        }
    }
}

qp_node* node_for_database(qps_table& table, const Grant& grant) {
    // Null leaves the test to qs_perm_check_eval. A reference target needs that, because a refusal
    // there must not drop the row.
    if (table.is_reference_target() || (grant.access && !grant.condition)) return nullptr;
    qp_node* node =
        qp_wrap_node(table.block->query.arena, grant.access ? grant.condition : qs_perm_false_condition(table));
    return qs_database_evaluates(*node) ? node : nullptr;
}

/// Whether the role has rows that it lets be read, but not changed.
bool restricts(al_role& role, const qps_table& table, int compnr) {
    return std::ranges::any_of(kConditionLevels, [&](int level) {
        return std::ranges::any_of(get_perm_entry(role, table.name, compnr, level), [&](const al_role_perm& entry) {
            return entry.value > kPermNone && entry.value < level_needed(table);
        });
    });
}

bool allows_some(al_role& role, const qps_table& table, int compnr) {
    return plain_permission(role, table, compnr) >= level_needed(table) ||
           std::ranges::any_of(kConditionLevels, [&](int level) {
               return std::ranges::any_of(
                   get_perm_entry(role, table.name, compnr, level),
                   [&](const al_role_perm& entry) { return entry.value >= level_needed(table); });
           });
}

}  // namespace

void qs_perm_add_static_expressions(qps_query& query) {
    query.flags |= kQueryStaticPermissions;
    if (is_super_user()) return;
    // Has to come before the loop, which tests the flag set here.
    qs_mark_permission_tables(query);
    for (qps_table* table : query.tables) {
        if (table->is_reference_target() || table->has(kTableCompanyPermissions)) {
            table->permission = query.arena.make<qps_permission>(*table);
            query.flags &= ~kQueryStaticPermissions;
            continue;
        }
        // No entry for this table names a company, so the number does not matter, and two equal
        // ones take a single pass. An unrestricted grant has a null condition and leaves the WHERE
        // as it was.
        const Grant grant = GrantBuilder(*table).in_companies(0, 0);
        qp_node*& where = table->block->where;
        where = qs_join(query.arena, where, grant.access ? grant.condition : qs_perm_false_condition(*table),
                        QpConnective::kAnd);
    }
}

const Grant& qs_perm_table_expression(qps_permission& permission) {
    qps_table& table = permission.table;
    // A grant is built only when its logical company is new. The two current fields then spare
    // qs_perm_check_eval the lookup while the table keeps the same dd.
    const auto [entry, is_new] = permission.grants.try_emplace(table.dd->log_compnr);
    Grant& grant = entry->second;
    if (is_new) {
        grant = GrantBuilder(table).in_companies(table.dd->phys_compnr, table.dd->log_compnr);
        grant.for_database = node_for_database(table, grant);
    }
    permission.current = &grant;
    permission.current_for = table.dd;
    return grant;
}

// Both operands carry the same permission; DriverSource::engine_condition uses the first to reach
// qs_perm_check_eval.
qp_node* qs_perm_check_leaf(qp_arena& arena, qps_permission& permission) {
    return qp_new_leaf(arena, {qp_new_operand(arena, QpCode::kPermissionCheck, permission),
                               qp_new_operand(arena, QpCode::kPermissionData, permission), QpCode::kPermissionOper});
}

QpResult qs_perm_check_eval(qps_permission& permission) {
    qps_table& table = permission.table;
    if (table.row_missing) return QpResult::kYes;
    const Grant& grant =
        permission.current_for == table.dd ? *permission.current : qs_perm_table_expression(permission);
    const qps_table* referencing =
        table.is_reference_target() ? qs_operand_table(qs_referencing_operand(table)) : nullptr;

    QpResult visible = yes_if(grant.access && !(referencing && referencing->row_missing));
    if (visible == QpResult::kYes && grant.condition) visible = qp_eval_and_or(qs_eval_source(), *grant.condition);
    // An ordinary table loses a refused row. For a reference target kNo becomes kYes once
    // qs_perm_unref_columns has succeeded, so the referencing row survives.
    if (visible != QpResult::kNo || !table.is_reference_target()) return visible;
    return qs_perm_unref_columns(table) ? QpResult::kYes : QpResult::kError;
}

// Takes the conditions of every company and grade, since the company can change from run to run.
// The converted nodes serve only to find their columns.
void qs_perm_collect_columns(qps_table& table, ColumnUses& uses) {
    for (al_role& role : role_get(RoleType::kTable)) {
        for (const al_role_perm& entry : dbs_perm_entries_of_name(role, table.name)) {
            if (entry.condition) uses.add_chain(qs_perm_convert_condition(table, entry, false));
        }
    }
}

UpdatePermission qs_update_permission(const qps_query& query) {
    if (is_super_user() || !query.changes_rows()) return UpdatePermission::kGranted;
    const qps_table& table = *query.main->tables.front();
    const int companies[] = {table.dd->phys_compnr, table.dd->log_compnr};
    bool allowed = false;
    const bool unrestricted = any_role([&](al_role& role) {
        // The walk returns false both for a role without the right and for a restricted one, so
        // allowed tells them apart. If the first role is restricted and the second is not, the
        // first sets allowed, the second ends the walk, and the answer is kGranted.
        if (std::ranges::none_of(companies, [&](int compnr) { return allows_some(role, table, compnr); })) return false;
        allowed = true;
        return std::ranges::none_of(companies, [&](int compnr) { return restricts(role, table, compnr); });
    });
    if (!allowed) return UpdatePermission::kNone;
    return unrestricted ? UpdatePermission::kGranted : UpdatePermission::kRestricted;
}

}  // namespace tarv::driver
