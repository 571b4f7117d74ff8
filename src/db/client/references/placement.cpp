#include "db/client/references/placement.h"

#include "db/client/client.h"
#include "db/client/failures.h"
#include "db/client/references/keys.h"
#include "db/common/company_map.h"
#include "db/common/row_action.h"
#include "db/dictionary/dictionary.h"

namespace tarv {
namespace {

Compnr physical_company(std::string_view table, Compnr compnr) {
    return compnr_log_to_phys(compnr_find_map(table), compnr);
}

/// The tables that one survey of a change may pass through.
constexpr size_t kMaxUsedTables = 2000;

bool cascades(ReferenceAction action) {
    return action == ReferenceAction::kCascade || action == ReferenceAction::kNullify;
}

/// The children of a row may be in any of the companies that share its physical one.
std::vector<ChildEntry> c_ref_load_children(dbc_table_company parent) {
    const compnr_map& map = compnr_find_map(parent.table->name);
    const Compnr physical = compnr_log_to_phys(map, parent.compnr);
    std::vector<Compnr> sharing{physical};
    std::ranges::copy(compnr_phys_to_log(map, physical), std::back_inserter(sharing));

    std::vector<ChildEntry> children;
    for (const qpd_ref_to& reference : parent.table->to_refs) {
        std::vector<Compnr> seen;
        for (const Compnr company : sharing) {
            const Compnr compnr = physical_company(qpd_copy_table_name(reference.f_name), company);
            if (compnr < 0 || std::ranges::count(seen, compnr) > 0) continue;
            seen.push_back(compnr);
            const bool elsewhere = reference.flag.physical_company() && compnr_log_to_phys(map, compnr) != physical;
            if (!elsewhere) children.push_back({&reference, compnr});
        }
    }
    return children;
}

/// Finds out which tables can be reached from the server of one table.
class Survey {
public:
    explicit Survey(const dbc_cursor& cursor) : server_(cursor.state->read_cursor->session().server->definitions) {}

    bool c_parents_on_server(dbc_table_company child, bool counted_only) const {
        return std::ranges::all_of(child.table->from_refs, [&](const qpd_ref_from& reference) {
            if (counted_only && !has_counter(reference.flag)) return true;
            const bool physical = reference.flag.physical_company();
            return holds(reference.to, physical ? physical_company(child.table->name, child.compnr) : child.compnr);
        });
    }

    bool c_children_on_server(std::span<const ChildEntry> children, ParentChange change) const {
        return std::ranges::all_of(children, [&](const ChildEntry& child) {
            return reference_action(child.reference->flag, change) != ReferenceAction::kRestrictByLookup ||
                   holds(child.reference->f_name, child.compnr);
        });
    }

    /// Whether the driver can follow the change to its end: every table that it changes or searches must be there, and
    /// none that it changes may be audited.
    bool c_cascade_servers(dbc_table_company parent, ParentChange change) {
        if (std::ranges::count(visited_, std::pair(parent, change)) > 0) return true;
        // A survey that cannot finish leaves the cascades to the client.
        if (std::ranges::count(visited_, change, &Visit::second) >= kMaxUsedTables) {
            static_cast<void>(c_failure(E_QDM_ILLEGAL_STATE, "Table list", "Used table list exceeded"));
            failed_ = true;
            return false;
        }
        visited_.emplace_back(parent, change);
        const std::vector<ChildEntry> children = c_ref_load_children(parent);
        if (!c_parents_on_server(parent, true) || !c_children_on_server(children, change)) return false;
        return std::ranges::all_of(children, [&](const ChildEntry& child) {
            if (!cascades(reference_action(child.reference->flag, change))) return true;
            const qpd_table* const table = qpd_table_by_name(child.reference->f_name);
            return table && holds(table->name, child.compnr) && !is_audited(*table, child.compnr) &&
                   c_cascade_servers({table, child.compnr}, change);
        });
    }

    /// Whether the cascades of one change went through at most the tables that a survey may list. Starts it afresh.
    ReferencePlacement::ForChange cascades_of(dbc_table_company parent, ParentChange change,
                                              ReferencePlacement::ForChange decision) {
        visited_.clear();
        failed_ = false;
        decision.cascades_on_server = !decision.has_cascades || c_cascade_servers(parent, change);
        decision.undecided = failed_;
        return decision;
    }

private:
    bool holds(std::string_view name, Compnr compnr) const {
        const TableName table = qpd_copy_table_name(name);
        return same_slot(qpd_get_read_slot(table, physical_company(table, compnr)), server_);
    }

    static bool is_audited(const qpd_table& table, Compnr compnr) {
        const DbResult<tabledef> slots = qpd_get_tabledef(table.name, physical_company(table.name, compnr));
        return slots && std::ranges::any_of(*slots, [](tabledef_slot slot) { return slot.front()->is_audit(); });
    }

    using Visit = std::pair<dbc_table_company, ParentChange>;

    tabledef_slot server_;
    std::vector<Visit> visited_;
    bool failed_ = false;
};

ReferencePlacement survey_placement(const dbc_cursor& cursor) {
    // The survey asks the dictionary and the table definitions, which tell their failures in `qdm_errno`; it has none
    // of its own, and leaves the caller's as it was.
    const KeepQdmErrno keep;
    const dbc_table_company own = cursor.session_table->entry;
    Survey survey(cursor);
    ReferencePlacement placement;
    placement.children = c_ref_load_children(own);
    placement.parents_on_server = survey.c_parents_on_server(own, false);
    const auto for_change = [&](ParentChange change) {
        const auto follows = [&](const ChildEntry& child) {
            return cascades(reference_action(child.reference->flag, change));
        };
        const bool any = std::ranges::any_of(placement.children, follows);
        return survey.cascades_of(own, change, {survey.c_children_on_server(placement.children, change), any});
    };
    placement.on_delete = for_change(ParentChange::kDelete);
    placement.on_update = for_change(ParentChange::kUpdate);
    return placement;
}

}  // namespace

const ReferencePlacement& c_ref_placement(dbc_cursor& cursor) {
    std::optional<ReferencePlacement>& placement = cursor.session_table->placement;
    if (!placement) placement = survey_placement(cursor);
    return *placement;
}

/// A decision stands for the life of the session table; one that a survey could not make is sought at each change,
/// and until it is made the change fails.
DbStatus c_cascade_decision(dbc_cursor& cursor, ParentChange change) {
    c_ref_placement(cursor);
    ReferencePlacement& placement = *cursor.session_table->placement;
    ReferencePlacement::ForChange& slot = change == ParentChange::kDelete ? placement.on_delete : placement.on_update;
    if (slot.undecided) {
        const KeepQdmErrno keep;
        Survey survey(cursor);
        slot = survey.cascades_of(cursor.session_table->entry, change, slot);
    }
    if (!slot.undecided) return {};
    qdm_errno = E_QDM_ILLEGAL_STATE;
    return DbFailure{E_QDM_ILLEGAL_STATE};
}

DbResult<ReferenceWork> c_reference_work(dbc_cursor& cursor, std::optional<ParentChange> change) {
    if (change) {
        if (const DbStatus decided = c_cascade_decision(cursor, *change); !decided) return DbFailure{decided.error()};
    }
    const ReferencePlacement& placement = c_ref_placement(cursor);
    const bool audited = !cursor.state->audit_cursors.empty();
    // The driver would count a child again that only follows its parent's key.
    const qpd_ref_from* const excluded = cursor.state->references.excluded;
    const bool parents = !audited && placement.parents_on_server && !(excluded && has_counter(excluded->flag));

    ReferenceWork work;
    if (parents) work.driver_flags |= kDriverChecksParents;
    if (!change) return work;
    const ReferencePlacement::ForChange& children = placement.on(*change);
    if (!audited && children.children_on_server) work.driver_flags |= kDriverChecksChildren;
    // The driver hands the action's flags down to the children, whose counters need kDriverChecksParents.
    work.driver_cascades = children.has_cascades ? parents && children.cascades_on_server : !audited;
    work.client_cascades = children.has_cascades && !work.driver_cascades;
    return work;
}

DbResult<const qpd_table*> child_table_of(const qpd_ref_to& reference, int32_t error) {
    const TableName name = qpd_copy_table_name(reference.f_name);
    if (const qpd_table* const table = qpd_get_table(name)) return table;
    return c_failure(error, "DD_TABLE", "DD of %s not found\n", name.c_str());
}

}  // namespace tarv
