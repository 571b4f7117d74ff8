/*
 * Binds the parts of a select list to the caller's variables and records, then moves each fetched
 * row into them. Binding comes first: it leaves in the query a list of deliveries with everything
 * that is worked out once, and the delivery of a row walks that list alone. A column's bytes come
 * from the plan's slot, or from a filler kept in the query when the slot has no value. The filler
 * is shared by all parts, so its bytes must be used before the next value is asked for.
 */
#include "db/classic/select_values.h"

#include <algorithm>

#include "db/classic/trace.h"
#include "db/common/errors.h"
#include "env/users/user_record.h"
#include "util/strings.h"

namespace tarv::classic {
namespace {

using Kind = qp_selpart::Kind;

constexpr char kDefaultNoReferenceCharacter = '*';

bool bind_column_part(SqlBinder& binder, qp_selpart& part) {
    if (part.hostvar.empty() && !part.column) {
        qp_error("COUNT() field must be bound explicitly");
        return false;
    }
    // A host variable's name goes before the column's own. The check above makes sure that the
    // column exists when there is no host variable.
    const std::string name = part.hostvar.empty() ? part.column->column->name.str() : part.hostvar;
    // A name such as 1 is refused here, before the binder is asked for it.
    if (is_digit(name.front())) {
        qp_error("SELECT variable '%s' not bound", name.c_str());
        return false;
    }
    const bool for_update = part.column && part.column->table.has(kTableForUpdate);
    part.variable = for_update ? binder.create_variable_for_update(name) : binder.create_variable(name);
    if (!part.variable) qp_error("SELECT variable '%s' not defined", name.c_str());
    return part.variable != nullptr;
}

bool bind_part(SqlBinder& binder, qp_selpart& part) {
    // Unresolved parts and dlock parts count as bound because deliveries_of leaves them out. A
    // part that already has its variable or record keeps it, so binding can be repeated after a
    // failure.
    if (!part.resolved || part.is_dlock || part.variable || part.record) return true;
    if (part.kind == Kind::kColumn) return bind_column_part(binder, part);
    part.record = part.table && part.table->has(kTableForUpdate) ? binder.create_record_for_update(part.name)
                                                                 : binder.create_record(part.name);
    if (!part.record) qp_error("SELECT variable '%s' not defined", part.name.c_str());
    // This must be known before deliveries_of runs, since goes_into_row reads it to decide which
    // columns are also copied into the table's row.
    if (part.record && part.table) part.table->record_takes_row = part.record->takes_row();
    return part.record != nullptr;
}

// Collects the references that led nowhere as a list without duplicates. With "a" noted, "b" makes
// it "a,b", and another "a" adds nothing. An error of another kind is left as it is.
void qp_add_missing_ref(SqlId& query, const qpd_column& reference) {
    if (query.error_number != 0 && query.error_number != E_QDM_QUERY_REFERENCE) return;
    if (query.error_text.empty()) {
        qp_set_errno(E_QDM_QUERY_REFERENCE);
        qp_add_errtext("%s", reference.name.c_str());
    } else if (std::ranges::count(split(query.error_text, ','), std::string_view(reference.name)) == 0) {
        qp_add_errtext(",%s", reference.name.c_str());
    }
}

// Out of line, so that a value that the plan delivers costs no frame of its own.
[[gnu::noinline]] ConstRow qp_fill_value(SqlId& query, const qp_selpart& part) {
    const bool is_text = is_string_type(part.type) || part.type == QDM_BLOB;
    const bool unreferenced = is_text && *query.plan.slot_of(part).state == RdsState::kUnref;
    const char mark = user_record().noref_ch != '\0' ? user_record().noref_ch : kDefaultNoReferenceCharacter;
    // Text is filled with blanks, or with the user's mark when its reference led nowhere; other
    // types get zero bytes. Assigning to the query's string reuses its memory, but overwrites the
    // filler of the part before.
    query.filler.assign(part.length, unreferenced ? mark : is_text ? ' ' : '\0');
    if (!is_text) return query.filler;

    const qpd_column& column = *part.column->column;
    for (size_t slot = 1; column.multi_language() && slot <= column.dept; ++slot) {
        // Each element of a multi-language column ends in a language byte, which the fill has just
        // overwritten. With 3 elements of 10 bytes these are bytes 9, 19 and 29.
        query.filler[slot * column.element_size() - 1] = kDefaultLanguageByte;
    }
    const qpd_column* const reference = part.column->table.reference_column;
    if (unreferenced && reference) qp_add_missing_ref(query, *reference);
    return query.filler;
}

/// The column of a part that selects one as it is; null for an aggregate and a count.
const qp_colref* plain_column(const qp_selpart& part) {
    return part.aggregate == Aggregate::kNone ? part.column : nullptr;
}

/// Whether the column part's bytes go into its table's row as well as to its variable. A record that takes no row
/// leaves the columns to their variables alone.
bool goes_into_row(const qp_selpart& part) {
    const qp_colref* const plain = plain_column(part);
    return plain && plain->table.has(kTableExpanded) && plain->table.record_takes_row &&
           (plain->column->stored() || plain->is_compnr());
}

/// The parts that deliver, once the binder has given each its variable or record.
std::vector<qp_delivery> deliveries_of(const qp_select& block) {
    std::vector<qp_delivery> deliveries;
    for (const qp_selpart* part : block.parts) {
        if (!part->resolved || part->is_dlock) continue;
        const bool is_column = part->kind == Kind::kColumn;
        // Reads the variable without a check for null, so it may run only after every part has
        // been bound.
        const SqlBytesPlace place = is_column ? part->variable->bytes_place(part->shape.type) : SqlBytesPlace{};
        deliveries.push_back({part, part->shape, is_column && goes_into_row(*part), place});
    }
    return deliveries;
}

// The roads that few values take are out of line, so that the one that most take stays short.
[[gnu::noinline]] void put_into_variable(qp_delivery& delivery, ConstRow bytes) {
    delivery.output.bytes = bytes;
    delivery.part->variable->put(delivery.output);
}

[[gnu::noinline, gnu::cold]] void trace_column(const qp_selpart& part, ConstRow bytes) {
    const qp_colref* const plain = plain_column(part);
    dump_one_col(plain ? plain->column : nullptr, bytes, part.type);
}

void deliver_column(SqlId& query, qp_delivery& delivery) {
    const qp_selpart& part = *delivery.part;
    const ConstRow bytes = qp_select_value(query, part);
    // The row is filled before the variable is, from the same bytes, so a filler reaches both
    // places alike.
    if (delivery.into_row) copy_bytes(bytes, part.column->column->place(query.plan.row_of(part.column->table)));
    // Most values go into the caller's row as they are, without the variable's call.
    if (!delivery.place.row || !delivery.place.take(bytes)) put_into_variable(delivery, bytes);
    if (qp_tracing(kQpTraceCalls)) trace_column(part, bytes);
}

void deliver_record(SqlId& query, const qp_selpart& part) {
    if (part.table->record_takes_row) part.record->put_row(query.plan.row_of(*part.table));
    if (!part.table->has(kTableForUpdate)) return;
    // Runs for each row of a table selected for update, even when the record takes no row.
    part.record->lock_row(query.top().has(kSelectRetryInclusive) ? SqlRowLock::kDelayedInNewSet : SqlRowLock::kDelayed);
}

}  // namespace

bool qp_bind_select_parts(SqlId& query) {
    if (!query.parts_bound) {
        // Stops at the first part that fails. The parts bound so far keep what they have, and the
        // next call passes over them.
        query.parts_bound =
            std::ranges::all_of(query.top().parts, [&](qp_selpart* part) { return bind_part(query.binder, *part); });
        // Rebuilt whole after each attempt, and emptied after a failed one, so that no row is
        // delivered to half of the list.
        query.deliveries = query.parts_bound ? deliveries_of(query.top()) : std::vector<qp_delivery>();
    }
    return query.parts_bound;
}

ConstRow qp_select_value(SqlId& query, const qp_selpart& part) {
    if (const qp_slot& slot = query.plan.slot_of(part); slot.has_value()) return slot.bytes;
    return qp_fill_value(query, part);
}

void qp_deliver_row(SqlId& query) {
    for (qp_delivery& delivery : query.deliveries) {
        if (delivery.part->kind == Kind::kColumn) {
            deliver_column(query, delivery);
        } else {
            deliver_record(query, *delivery.part);
        }
    }
    if (qp_tracing(kQpTraceCalls)) qp_log(0, "\n");
}

}  // namespace tarv::classic
