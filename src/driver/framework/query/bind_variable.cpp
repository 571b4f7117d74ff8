/*
 * Keeps the values given to a query and binds them to statements in suitable types. A qps_holder
 * owns a value with its text or rows, and hands out one qps_bind_var for each column that the
 * value meets. qs_derive_operand finds those columns by pairing the operands of a comparison.
 * Before an execution the value is assigned, then qs_adapt_variable renews the type or the set
 * members, and then qdb_col_to_value gives the input, which points into the holder. The holder's
 * version shows that a value was assigned, the variable's shape that its type or member count
 * changed.
 */
#include "driver/framework/query/bind_variable.h"

#include <algorithm>
#include <utility>

#include "db/query/rds_sorted.h"
#include "driver/common/errors.h"
#include "driver/common/server_property.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/query/db_expression.h"

namespace tarv::driver {

// One element of a set. The variable points to the holder beside it, so a Member must stay at its
// address; member_storage keeps pointers to Members and can grow without moving them.
struct qps_bind_var::Member {
    qps_holder holder;
    qps_bind_var variable;
};

namespace {

using enum QpCode;

// The types that take their input from a text value. qdb_col_to_value refuses a text for any other
// type, and a number for these.
bool holds_bytes(ValueType type) {
    return is_text(type) || type == ValueType::kRaw || type == ValueType::kBlob;
}

// The dictionary size and the database size may differ, and the buffer must cover either: 10 and
// 12 give 12.
size_t bound_size(const dbs_column& column) {
    return static_cast<size_t>(std::max(column.size, column.db_size));
}

/// The lead byte of a four-byte character of the internal encoding.
constexpr char kFourByteLead = static_cast<char>(0x9B);

/// Empties `set` and takes the rows of `from`, which has the same layout and is sorted alike, in their order.
bool refill(qp_rds& set, qp_rds& from) {
    // When an insert fails, `set` is left partly filled. The holder then assigns NULL, so that the
    // incomplete rows are not used.
    rds_reset(set);
    rds_rewind(from);
    QpResult fetched;
    while ((fetched = rds_fetch_next(from)) == QpResult::kYes) {
        if (!rds_insert_sorted(set, rds_current_row(from))) return false;
    }
    rds_rewind(set);
    // The loop also ends on a fetch error, so only kNo, the regular end of the rows, counts as
    // success.
    return fetched == QpResult::kNo;
}

/// A text is bound at its own length, since padding would change a pattern. It is in the internal encoding, unless the
/// database takes Unicode and the text has no four-byte character, which only the internal encoding can carry.
ValueDescription own_type(const qp_value& value) {
    if (value.kind == kDouble) return {nullptr, ValueType::kDouble, sizeof(double)};
    // This also covers a NULL, which is therefore bound as a long when nothing better is known.
    if (value.kind != kString) return {nullptr, ValueType::kLong, sizeof(int32_t)};
    const bool single_byte =
        (dbs_properties().sql_flags & kSqlUnicodeText) != 0 && value.text.find(kFourByteLead) == std::string_view::npos;
    // An empty text gets size 1, and "abc" gets 3.
    return {nullptr, single_byte ? ValueType::kString : ValueType::kTstring,
            static_cast<int32_t>(std::max<size_t>(value.text.size(), 1))};
}

// Follows the operand down to something whose type is known. A subexpression gives text if it
// concatenates or if its first operand gives text.
bool gives_text(const qp_operand& operand) {
    if (operand.type == kSubexpr)
        return operand.subexpr->op == kConcatenate || gives_text(*operand.subexpr->operands[0]);
    if (operand.type == kServerColumn) {
        const dbs_column* column = operand.as<qps_column>().column;
        return column && is_text(dbs_col_value_type(*column));
    }
    if (operand.type != kBindVar) return false;
    const auto& variable = operand.as<qps_bind_var>();
    // The value is looked at besides the type, because the variable may not yet have taken the
    // type of a newly assigned value. A computed variable is judged by its source as well.
    return is_text(variable.type()) || variable.holder->value().kind == kString ||
           (variable.source && gives_text(*variable.source));
}

/// A NULL keeps the type that it has, unless that is a number's and the database must compare it with a text.
void take_own_type(qps_bind_var& variable) {
    if (variable.column) return;
    qp_value value = variable.holder->value();
    if (value.is_null() && !is_text(variable.free_type) && variable.compared_with &&
        gives_text(*variable.compared_with)) {
        // Only this local copy becomes an empty text, to obtain a text type of size 1. The holder
        // keeps its NULL, and NULL is what gets bound.
        value = qp_value::of(std::string_view());
    }
    if (value.is_null() && variable.free_type != ValueType::kNone) return;
    const ValueDescription type = own_type(value);
    if (type.free_type == variable.free_type && type.free_size == variable.free_size) return;
    static_cast<ValueDescription&>(variable) = type;
    // A new length counts as a new type: going from "ab" to "abc" changes the size from 2 to 3 and
    // raises the counter, while another text of two bytes in the same encoding does not.
    ++variable.shape;
}

// Storage is kept between executions and reused by position, so it grows only when a set has more
// members than before. The caller clears `members` first and passes positions counting up from 0.
void set_member(qps_bind_var& set, size_t position, const qp_value& value) {
    if (position == set.member_storage.size()) {
        auto& [holder, variable] = *set.member_storage.emplace_back(std::make_shared<qps_bind_var::Member>());
        variable.holder = &holder;
        variable.column = set.column;
        if (set.column) holder.reserve(bound_size(*set.column));
    }
    auto& [holder, variable] = *set.member_storage[position];
    const uint32_t shape = variable.shape;
    holder.assign(value);
    take_own_type(variable);
    // Passes a change of the member's type on to the set, since users of the set look at its own
    // counter.
    set.shape += variable.shape - shape;
    set.members.push_back(&variable);
}

bool take_members(qps_bind_var& variable) {
    // Nothing was assigned since the last success. `members_version` is empty at first, so the
    // first call does not stop here.
    if (variable.members_version == variable.holder->version()) return true;
    const size_t old_count = variable.members.size();
    variable.members.clear();
    QpResult fetched = QpResult::kNo;
    if (const qp_value& value = variable.holder->value(); value.kind == kSet) {
        rds_rewind(*value.set);
        while ((fetched = rds_fetch_next(*value.set)) == QpResult::kYes) {
            set_member(variable, variable.members.size(),
                       rds_first_column_value(*value.set, rds_current_row(*value.set)));
        }
    } else if (!value.is_null()) {
        // A single value makes a list of one member, and a NULL leaves the list empty.
        set_member(variable, 0, value);
    }
    if (variable.members.size() != old_count) ++variable.shape;
    // The version is not recorded after a failed fetch, so the next call reads the rows again.
    if (fetched == QpResult::kError) return false;
    variable.members_version = variable.holder->version();
    return true;
}

/// The column in whose type the values of an operand are.
const dbs_column* column_of(const qp_operand& operand) {
    const qps_select_item* item = nullptr;
    if (operand.type == kServerColumn || operand.type == kServerHaving) item = &operand.as<qps_column>();
    if (operand.type == kServerSubquery) item = &operand.as<qps_select>().items.front();
    // An item whose function lies beyond kMax, or whose column is not a single value, is treated
    // as having no column type.
    const bool typed = item && item->column && item->function <= QpFunction::kMax && is_single_value(*item->column);
    return typed ? item->column : nullptr;
}

void pair_variable(qp_arena& arena, qp_operand& operand, const qp_operand& other) {
    if (operand.type != kBindVar) return;
    auto& variable = operand.as<qps_bind_var>();
    const dbs_column* column = column_of(other);
    // Only the address is kept, so the other operand must live as long as the variable.
    // take_own_type reads it when the value is NULL.
    if (!column) variable.compared_with = &other;
    if (!column || variable.column || variable.source) return;
    // In the column's type a real would lose its fraction.
    if (variable.holder->value().kind == kDouble && column->type <= ValueType::kLong) return;
    // The operand is redirected to the holder's variable for this column. A variable that already
    // has a column or a source was turned away above, so the first column met decides.
    operand.referent = &variable.holder->variable(arena, column);
}

}  // namespace

// The text is copied and padded with NULs up to the reserved size, while the view keeps the
// original length: "abc" with 10 bytes reserved fills 10 bytes and shows 3. The view is made after
// the resize, which may move the buffer.
void qps_holder::assign(const qp_value& value) {
    value_ = value.kind == kNone ? qp_value::null() : value;
    ++version_;
    if (value.kind != kString) return;
    text_.assign(value.text);
    text_.resize(std::max(text_.size(), reserved_));
    value_.text = std::string_view(text_).substr(0, value.text.size());
}

bool qps_holder::assign(std::unique_ptr<qp_rds> set) {
    const auto shape = [](const qp_rds& rows) { return std::pair(rows.columns.front().type, rows.row_size); };
    if (!set_ || shape(*set_) != shape(*set)) {
        set_ = std::move(set);
    } else if (!refill(*set_, *set)) {
        assign(qp_value::null());
        return false;
    }
    // Assigned even when the old set object was kept, because this raises the version that makes
    // take_members read the rows again.
    assign(qp_value::of(*set_));
    return true;
}

// The reserved size only grows. A text already held is padded at once, and its view is renewed
// because the buffer may have moved.
void qps_holder::reserve(size_t size) {
    reserved_ = std::max(reserved_, size);
    if (value_.kind != kString) return;
    text_.resize(std::max(text_.size(), reserved_));
    value_.text = std::string_view(text_).substr(0, value_.text.size());
}

qps_bind_var& qps_holder::variable(qp_arena& arena, const dbs_column* column) {
    // A null column is a key like the others and finds the variable that has the value's own type.
    // The arena makes the variables; the holder keeps only pointers.
    const auto known = std::ranges::find(variables_, column, &qps_bind_var::column);
    if (known != variables_.end()) return **known;
    qps_bind_var& variable = *variables_.emplace_back(arena.make<qps_bind_var>());
    variable.holder = this;
    variable.column = column;
    if (column) reserve(bound_size(*column));
    take_own_type(variable);
    return variable;
}

std::optional<qdb_var> qdb_col_to_value(const qps_bind_var& variable) {
    // Held by reference because the input will point at the number inside it; a local copy would
    // be gone after the return.
    const qp_value& value = variable.holder->value();
    const ValueType type = variable.type();
    qdb_var input{variable, nullptr, kBindNative | kBindClamped};
    if (value.is_null()) {
        input.flags |= kBindNull;
    } else if (value.kind == kSet || (value.kind == kString) != holds_bytes(type)) {
        dbs_internal_error(Condition::kUnexpected, {int64_t{to_int(value.kind)}, static_cast<int64_t>(type)});
        return std::nullopt;
    } else if (value.kind == kString) {
        input.value = value.text.data();
    } else if (value.kind == kLong) {
        input.value = reinterpret_cast<const char*>(&value.integer);
        // The database type and the type in memory differ here: 7 for a floating column stays an
        // int32_t, and the flag tells the reader so.
        if (is_floating(type)) input.flags |= kBindHeldAsLong;
    } else {
        input.value = reinterpret_cast<const char*>(&value.real.value);
        if (!is_floating(type)) input.flags |= kBindHeldAsDouble;
    }
    return input;
}

bool qs_adapt_variable(qps_bind_var& variable) {
    if (variable.is_set) return take_members(variable);
    take_own_type(variable);
    return true;
}

qp_operand* qs_bind_operand(qp_arena& arena, qps_holder& holder) {
    return qp_new_operand(arena, kBindVar, holder.variable(arena, nullptr));
}

void qs_make_bind_operand(qp_arena& arena, qp_operand& operand) {
    qps_bind_var& variable = arena.make<qps_holder>()->variable(arena, column_of(operand));
    // The operand is copied before its type and referent are overwritten, or the source would
    // refer to the variable itself. The new holder is NULL until a value is computed from the
    // source.
    variable.source = arena.make<qp_operand>(operand);
    operand.type = kBindVar;
    operand.referent = &variable;
}

void qs_derive_operand(qp_arena& arena, qp_operand* operand, qp_operand* other) {
    if (!operand || !other) return;
    if (operand->type == kFixSet || other->type == kFixSet) {
        // Each member of a fixed set meets what the set meets.
        qp_operand* set = operand->type == kFixSet ? operand : other;
        qp_operand* with = set == operand ? other : operand;
        for (qp_operand* member : set->parts) qs_derive_operand(arena, member, with);
    } else if (other->type == kSubexpr && other->subexpr->op == kRange) {
        // The operand meets the lower and the upper bound separately, and either may supply the
        // type.
        for (qp_operand* bound : other->subexpr->operands) qs_derive_operand(arena, operand, bound);
    } else if (is_combined(operand->type) && is_combined(other->type)) {
        // Combined operands are matched by position, and surplus parts of the longer one stay
        // unpaired.
        for (size_t i = 0; i < std::min(operand->parts.size(), other->parts.size()); ++i) {
            qs_derive_operand(arena, operand->parts[i], other->parts[i]);
        }
    } else {
        // Either side may be the variable, and a call whose first operand is not one does nothing.
        // Two variables have no column for each other, so each just records the other as what it
        // is compared with.
        pair_variable(arena, *operand, *other);
        pair_variable(arena, *other, *operand);
    }
}

}  // namespace tarv::driver
