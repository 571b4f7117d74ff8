/*
 * Carries the delete or key change of a parent row on to the rows that refer to it. Each entry
 * point describes the work in a Cascade, which is put on a shared stack while its references are
 * followed one by one, company by company. Children are changed by a single statement where that
 * is enough, and otherwise locked and changed row by row, which can start further cascades. The
 * stack of running cascades stops circles and limits the depth. A failure part of the way marks
 * the session as half done.
 */
#include "driver/framework/rows/cascades.h"

#include <algorithm>
#include <vector>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/framework/dictionary/row_images.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/rows/child_rows.h"
#include "driver/framework/rows/error_detail.h"
#include "driver/framework/rows/parent_links.h"
#include "driver/framework/rows/permissions.h"
#include "driver/framework/rows/reference_checks.h"
#include "driver/framework/rows/row_changes.h"
#include "driver/framework/rows/row_statements.h"
#include "driver/framework/server/row_requests.h"
#include "driver/framework/server/session.h"
#include "driver/framework/server/table.h"
#include "env/log/log.h"

namespace tarv::driver {
namespace {

// A whole cascade is a delete, a key change or a pass over counted self references. kNullify only
// arises for a single reference, in mode_for(), which also turns kCountedSelfReferences into
// kDelete. The numbers show up in the trace of complex_internal().
enum class CascadeMode { kDelete = 0, kKeyChange = 1, kNullify = 2, kCountedSelfReferences = 5 };

/// Far more than any hierarchy has, and less than the stack can take.
constexpr size_t kMaxCascadeDepth = 1000;

/// What is done to the children of one parent row.
struct Cascade {
    dbs_cursor& parent;
    CascadeMode mode;
    // Both rows are views, so their storage must last until the cascade has returned.
    ConstRow old_row;
    ConstRow new_row;  // only for a key change
    uint32_t flags;
    bool self_references;
};

/// The cascades that are under way, the outermost first.
std::vector<const Cascade*>& running_cascades() {
    static std::vector<const Cascade*> cascades;
    return cascades;
}

/// Rows can refer to each other in a circle, which leads a cascade back to where it began.
bool is_being_deleted(const dbs_dd& dd, std::string_view key) {
    // If row 1 of A is deleted, takes row 2 of B with it, and that one is referred to by row 1 of
    // A again, the search finds A's row here and leaves it to the cascade that already has it. Key
    // changes do not count, because their row stays. The physical company is compared too, since
    // equal keys in two companies are different rows.
    return std::ranges::any_of(running_cascades(), [&](const Cascade* cascade) {
        const dbs_dd& parent = cascade->parent.dd();
        return cascade->mode != CascadeMode::kKeyChange && parent.name == dd.name &&
               parent.phys_compnr == dd.phys_compnr &&
               dbs_key_from_row(cascade->old_row, primary_key_parts(parent)) == key;
    });
}

/// The empty value of each part: blanks in text, zero bytes in anything else.
std::string nullify_key(ColumnList parts) {
    // A text part of 3 bytes and an integer part of 4 give three blanks followed by four zero
    // bytes. A type outside the known ones is logged, but still filled with its size, so the parts
    // after it keep their offsets.
    std::string key;
    for (const dbs_column* part : parts) {
        const bool known =
            (part->type >= ValueType::kChar && part->type <= ValueType::kTstring) || part->type == ValueType::kTime;
        if (!known) log_mesg("nullify_key", 0, "unknown type in nullify_key 0%o\n", static_cast<unsigned>(part->type));
        key.append(part->size, is_text(part->type) ? ' ' : '\0');
    }
    return key;
}

/// What happens to the children under one reference; nothing when the cascade does not concern them.
std::optional<CascadeMode> mode_for(const Cascade& cascade, const dbs_reference& reference) {
    if (!is_active(reference, cascade.flags)) return std::nullopt;
    const ReferenceAction rule =
        cascade.mode == CascadeMode::kKeyChange ? reference.attr.on_update() : reference.attr.on_delete();
    // This pass takes nothing but self references that restrict by counter. Those that cascade or
    // nullify fall through to no action here.
    if (cascade.mode == CascadeMode::kCountedSelfReferences) {
        if (rule == ReferenceAction::kRestrictByCounter && is_self_reference(reference)) return CascadeMode::kDelete;
    } else if (rule == ReferenceAction::kCascade) {
        // The children get the same treatment as the parent: deleted with it, or given its new
        // key.
        return cascade.mode;
    } else if (rule == ReferenceAction::kNullify) {
        return CascadeMode::kNullify;
    }
    return std::nullopt;
}

// Emptying a reference writes the child row just as a key change does, so both need the right to
// update. A refusal is not an error at this point; it only leads needs_row_by_row() to choose the
// slower way, where the permission flag goes along with each row.
bool check_table_permission(const dbs_dd& dd, CascadeMode mode) {
    return static_cast<bool>(dbs_perm_check(dd, mode == CascadeMode::kDelete ? DB_DELETE : DB_UPDATE));
}

// One statement for all children is enough only if no single row asks for attention. It is not
// when deleted rows leave shadow rows, when references to the child may restrict the change, when
// a counter is kept for a reference the child holds, or when the table permission is missing.
bool needs_row_by_row(const dbs_dd& child, CascadeMode mode, uint32_t flags) {
    const bool deleting = mode == CascadeMode::kDelete;
    const auto has_rule = [&](const dbs_reference& reference) {
        const ReferenceAction rule = rule_for(reference, deleting ? ParentChange::kDelete : ParentChange::kKeyUpdate);
        // The range test relies on the order of the enumerators, so a new action placed between
        // these two is taken as a restriction as well.
        return is_active(reference, flags) && rule >= ReferenceAction::kRestrictByCounter &&
               rule <= ReferenceAction::kRestrictByLookup;
    };
    const auto is_counted = [](const dbs_reference& reference) {
        return reference.attr.on_delete() == ReferenceAction::kRestrictByCounter ||
               reference.attr.on_update() == ReferenceAction::kRestrictByCounter;
    };
    const bool leaves_shadow_rows = deleting && child.n_mlf > 0;
    return leaves_shadow_rows || std::ranges::any_of(child.refs_in, has_rule) ||
           std::ranges::any_of(child.refs_out, is_counted) || !check_table_permission(child, mode);
}

/// A cascade along one reference.
class ChildChange {
public:
    ChildChange(const Cascade& cascade, const dbs_reference& reference, CascadeMode mode)
        : cascade_(cascade),
          reference_(reference),
          mode_(mode),
          columns_(dbs_expand_parts(reference.from.parts)),
          old_key_(referenced_key(reference, cascade.old_row)),
          new_key_(mode == CascadeMode::kKeyChange ? referenced_key(reference, cascade.new_row)
                                                   : nullify_key(columns_)) {}

    // Applies the change to the children in one company, and can be called for several in turn.
    DbStatus complex_internal(int compnr) const;

    /// The child rows whose emptied reference the parent's delete counter no longer counts.
    int32_t uncounted() const { return uncounted_; }

private:
    DbStatus cascade_set_based(dbs_cursor& child) const;
    DbStatus change_row(dbs_cursor& child, std::string_view key) const;

    const Cascade& cascade_;
    const dbs_reference& reference_;
    CascadeMode mode_;
    // Must be declared before the keys: members are initialised in this order, and nullify_key()
    // reads the columns.
    std::vector<const dbs_column*> columns_;
    std::string old_key_;
    std::string new_key_;
    // Counted within const methods, and summed over the companies, as one object serves a whole
    // reference.
    mutable int32_t uncounted_ = 0;
};

DbStatus ChildChange::complex_internal(int compnr) const {
    dbs_log_trace("function : complex_internal (mode=%d)\n", static_cast<int>(cascade_.mode));
    // An empty new row means that the parent is deleted. For a key change, a reference to columns
    // that kept their values has nothing to pass on: with 7 in both rows the children still fit.
    if (!cascade_.new_row.empty() && old_key_ == referenced_key(reference_, cascade_.new_row)) return {};
    const DbResult<dbs_cursor*> child =
        dbs_lookup_table(cascade_.parent.session(), reference_.from.table, compnr, CursorUse::kUpdate);
    // A company without the child table has no children, so that error is dropped while others are
    // passed on.
    if (!child) return ignoring_error(E_QDM_NO_TABLE, child.status());
    if (!needs_row_by_row((*child)->dd(), mode_, cascade_.flags)) {
        return ignoring_error(E_QDM_NO_TABLE, cascade_set_based(**child));
    }
    std::vector<std::string> keys;
    dbs_table& parent = cascade_.parent.table;
    // All keys are collected before the first change, so the search is not disturbed by the rows
    // that the loop deletes or moves. They are whole primary keys, as both the circle test and
    // change_row() expect.
    const DbStatus found = find_child_rows(parent, reference_, compnr, cascade_.old_row, KeyOutput::kWholeKey, keys);
    if (!found) return found;
    for (const std::string& key : keys) {
        if (is_being_deleted((*child)->dd(), key)) continue;
        if (DbStatus status = change_row(**child, key); !status) return status;
    }
    return {};
}

DbStatus ChildChange::cascade_set_based(dbs_cursor& child) const {
    // The same columns serve as condition and as target in the update: rows holding the old key
    // get the new one.
    const DbStatus status = mode_ == CascadeMode::kDelete
                                ? delete_by_key(child.table, columns_, old_key_, kStmtCascade)
                                : update_by_key(child.table, columns_, old_key_, columns_, new_key_, kStmtCascade);
    // No record only means that the parent had no children here.
    return ignoring_error(E_QDM_NO_RECORD, status);
}

DbStatus ChildChange::change_row(dbs_cursor& child, std::string_view key) const {
    if (DbStatus status = dbs_cursor_prepare_row(child); !status) return status;
    // Only the key is filled in; the locked read that follows uses it to fetch the rest of the
    // row.
    dbs_key_to_row(child.row, key, primary_key_parts(child.dd()));
    // Until it is locked the row can go, or get another parent.
    if (DbStatus status = dbs_read_row(child, DB_EQ_LOCKED); !status) return ignoring_error(E_QDM_NO_RECORD, status);
    // The row was found before it was locked. If it refers to another parent by now, it is no
    // longer a child, and it is left alone without an error.
    if (dbs_compare_keys(dbs_key_from_row(child.row, columns_), old_key_, columns_) != 0) return {};

    // The row is locked, so whatever changes it from now on is this cascade.
    const uint32_t flags = cascade_.flags | kOwnUpdate;
    // A copy is taken because the cursor's buffer can be filled with another row while the change
    // is carried out.
    const std::string old_row = child.row;
    if (mode_ == CascadeMode::kDelete) return do_act_complex_delete(child, old_row, flags, cascade_.self_references);
    std::string new_row = old_row;
    dbs_key_to_row(new_row, new_key_, columns_);
    if (mode_ == CascadeMode::kKeyChange) return do_act_complex_update(child, old_row, new_row, flags, &reference_);
    // An emptied reference needs no parent, and its children stay as they are.
    const DbStatus status =
        do_act_complex_update(child, old_row, new_row, flags & ~kDriverChecksParents, &reference_, true);
    // This can only happen in a key change: under a delete, kNullify comes from the delete rule
    // itself, which then is not the counter rule. Rows that vanished or changed parent have
    // returned earlier and are not counted.
    if (status && reference_.attr.on_delete() == ReferenceAction::kRestrictByCounter) ++uncounted_;
    return status;
}

/// The parent's row has its new key and still counts the children whose reference a key change emptied. Lowering
/// them one by one would look for the key that is gone, so the counter comes down by their number at once.
DbStatus lower_delete_counter(const Cascade& cascade, int32_t count) {
    const dbs_dd& dd = cascade.parent.dd();
    // The count is zero in any cascade but a key change, so the new row read below is filled
    // whenever it is reached.
    if (count == 0 || !dd.refcntd || !dd.refcntu) return {};
    std::string counters(cascade.new_row.begin(), cascade.new_row.end());
    // The counters lie at offsets in the server's row, which can be longer than the row given. The
    // maximum keeps a longer row from being cut off.
    counters.resize(std::max<size_t>(counters.size(), dd.row_len_server));
    put_integer(QDM_LONG, Row(counters).subspan(dd.refcntd->offset), -2 * count);
    put_integer(QDM_LONG, Row(counters).subspan(dd.refcntu->offset), 0);
    return do_act_refcnt(cascade.parent, counters);
}

DbStatus follow_references(const Cascade& cascade) {
    dbs_dd& dd = cascade.parent.dd();
    for (dbs_reference& reference : dd.refs_in) {
        const std::optional<CascadeMode> mode = mode_for(cascade, reference);
        if (!mode) continue;
        // Comes before the ChildChange, whose constructor already reads the parts of the
        // reference.
        if (DbStatus status = prepare_reference(dd, reference); !status) return status;
        // Made once for each reference, so the keys are worked out a single time for all its
        // companies.
        const ChildChange change(cascade, reference, *mode);
        for (const Compnr compnr : child_companies(dd, reference)) {
            if (DbStatus status = change.complex_internal(compnr); !status) return status;
        }
        // Waits until every company is done, so the parent's counter is written at most once for
        // each reference.
        if (DbStatus status = lower_delete_counter(cascade, change.uncounted()); !status) return status;
    }
    return {};
}

DbStatus complex_references(const Cascade& cascade) {
    // Nothing has been pushed yet, so this returns without a pop. The cascades further out receive
    // the failure and mark the session.
    if (running_cascades().size() == kMaxCascadeDepth) {
        log_mesg("Reference", 0, "Cascade from table %s is more than %zu levels deep", cascade.parent.dd().key.c_str(),
                 kMaxCascadeDepth);
        return DbFailure{E_QDM_NO_RESOURCE};
    }
    // The stack holds the address of the caller's object, which lives until this call returns. The
    // pop has to follow on success and failure alike, or later circle tests would read a cascade
    // that is gone.
    running_cascades().push_back(&cascade);
    const DbStatus status = follow_references(cascade);
    running_cascades().pop_back();
    // Children before the failing one may have been changed already, so each failure is treated as
    // leaving work half done.
    return status ? DbStatus() : fail_half_done(cascade.parent, status);
}

bool cascades_delete(const dbs_reference& reference, uint32_t flags) {
    const ReferenceAction rule = reference.attr.on_delete();
    return is_active(reference, flags) && (rule == ReferenceAction::kCascade || rule == ReferenceAction::kNullify);
}

// The list is the result and the record of visited tables at once, which ends the recursion when
// references form a circle. The starting table appears in it only if a reference leads back to it.
// A child table that cannot be looked up is passed over.
void add_reached_tables(dbs_cursor& parent, uint32_t flags, std::vector<const dbs_dd*>& reached) {
    for (const dbs_reference& reference : parent.dd().refs_in) {
        if (!cascades_delete(reference, flags)) continue;
        for (const Compnr compnr : child_companies(parent.dd(), reference)) {
            const DbResult<dbs_cursor*> child =
                dbs_lookup_table(parent.session(), reference.from.table, compnr, CursorUse::kUpdate);
            if (!child || std::ranges::count(reached, &(*child)->dd()) > 0) continue;
            reached.push_back(&(*child)->dd());
            add_reached_tables(**child, flags, reached);
        }
    }
}

// Added to the caller's flags at each entry point, so the children are checked even where the
// parent's own change was not.
constexpr uint32_t kChildChecks = kCheckPermission | kDriverChecksChildren;

}  // namespace

// The empty new row is what tells a delete from a key change further down.
DbStatus cascade_delete(dbs_cursor& parent, ConstRow row, uint32_t flags, bool self_references) {
    return complex_references({parent, CascadeMode::kDelete, row, {}, flags | kChildChecks, self_references});
}

// Also true within the changes that a cascade makes to its children, so a caller can tell a nested
// change from an outermost one.
bool is_cascading() {
    return !running_cascades().empty();
}

bool has_delete_cascades(const dbs_cursor& parent, uint32_t flags) {
    return std::ranges::any_of(parent.dd().refs_in,
                               [&](const dbs_reference& reference) { return cascades_delete(reference, flags); });
}

// Tells beforehand whether a delete could meet a restriction set by its own children. If A
// cascades to B, B to C, and C refers to A by counter, then B and C are reached and C's reference
// gives true. Tables are matched by name, whatever their company.
bool cascade_reaches_restriction(dbs_cursor& parent, uint32_t flags) {
    std::vector<const dbs_dd*> reached;
    add_reached_tables(parent, flags, reached);
    // Only the child knows of a reference that restricts by counter.
    const auto restricts = [&](const dbs_reference& reference) {
        const ReferenceAction rule = reference.attr.on_delete();
        return reference.to.table == parent.dd().name &&
               (rule == ReferenceAction::kRestrictByCounter || rule == ReferenceAction::kRestrictByLookup);
    };
    return std::ranges::any_of(reached, [&](const dbs_dd* dd) { return std::ranges::any_of(dd->refs_out, restricts); });
}

// Hands the failure back unchanged, so that it can stand in a return statement.
DbStatus fail_half_done(dbs_cursor& parent, DbStatus failure) {
    parent.session().flags |= kSessionHalfDone;
    insist_on_error();
    return failure;
}

DbStatus delete_counted_self_references(dbs_cursor& parent, ConstRow row, uint32_t flags) {
    return complex_references({parent, CascadeMode::kCountedSelfReferences, row, {}, flags | kChildChecks, true});
}

// The new row must not be empty, or the change would be taken for a delete when the keys are
// compared.
DbStatus cascade_key_change(dbs_cursor& parent, ConstRow old_row, ConstRow new_row, uint32_t flags) {
    return complex_references({parent, CascadeMode::kKeyChange, old_row, new_row, flags | kChildChecks, false});
}

}  // namespace tarv::driver
