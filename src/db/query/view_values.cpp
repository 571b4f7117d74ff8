// Names, values and hints in a view request.

#include <array>

#include "db/query/rds_sorted.h"
#include "db/query/rds_transfer.h"
#include "db/query/view_codec.h"
#include "util/strings.h"

namespace tarv {
namespace {

/// Far more than any column or 4GL string holds.
constexpr size_t kMaxTextValue = 16 << 20;

// The values travel, and they are also the indexes into `given` in qp_dbv_put_hints(), so the
// order must not change in one place only.
enum HintKind : uint8_t { kIndexes, kBufferSize, kArrayFetching, kArraySize, kRowMode, kText, kOrdered, kNoHints };

// The number itself goes through put_real() into the QDM_DOUBLE form and is followed by its two
// extra fields, one byte each.
void qp_dbv_put_double(ItemWriter& out, const qp_double& real) {
    std::array<char, sizeof real.value> bytes;
    put_real(QDM_DOUBLE, bytes, real.value);
    out.bytes(as_text(bytes));
    out.bu1(real.diga);
    out.bu1(real.rnd);
}

qp_double qs_read_double(ItemReader& in) {
    qp_double real;
    const std::string_view bytes = in.bytes(sizeof real.value);
    // Only bytes that have really arrived are decoded.
    if (in.ok()) real.value = get_real(QDM_DOUBLE, bytes);
    real.diga = in.bu1();
    real.rnd = in.bu1();
    return real;
}

/// The members travel as plain rows of one column, whatever else the set holds.
void write_set(ItemWriter& out, qp_rds& set) {
    // Only the first column travels. The set is read through its own cursor, which is why it is
    // not const.
    const rds_column& column = set.columns.front();
    rds_block members;
    rds_rewind(set);
    QpResult fetched;
    while ((fetched = rds_fetch_next(set)) == QpResult::kYes) {
        // A row whose column has no value, such as a NULL, is no member and is left out of the
        // count too.
        if (set.has_bitmaps() && column.state != RdsState::kValue) continue;
        members.bytes += as_text(column.bytes(rds_current_row(set)).first(column.size));
        ++members.rows;
    }
    // Leaves the set at its start for whoever reads it next.
    rds_rewind(set);
    // The loop also ends normally after the last row; only an error makes the request fail.
    if (fetched == QpResult::kError) out.fail();
    out.bu1(static_cast<size_t>(column.type));
    out.bu2(column.size);
    out.bu4(static_cast<uint32_t>(members.rows));
    rds_send_block(members, out);
}

// Returns null when the layout is impossible, the bytes do not match it or the set cannot be
// built; read_value() turns that into a rejection.
std::unique_ptr<qp_rds> read_set(ItemReader& in) {
    const auto type = static_cast<RdsType>(in.bu1());
    const uint16_t size = in.bu2();
    in.bu4();  // the row count, which follows again
    // A set without members comes as a byte count of 0.
    const rds_block members = rds_receive_block(in).value_or(rds_block{});
    // The bytes must be exactly the rows times the size, so that each step of the loop below finds
    // a full member: three rows of size 4 need 12 bytes.
    if (!rds_column_is_valid({type, size}) || members.bytes.size() != static_cast<size_t>(members.rows) * size) {
        return nullptr;
    }
    auto set = rds_open_single(type, size, kRdsSorted | kRdsKept);
    for (size_t offset = 0; set && offset < members.bytes.size(); offset += size) {
        // Each member is put in its place, so the order in which the members arrive does not
        // matter.
        if (!rds_insert_sorted(*set, ConstRow(members.bytes).subspan(offset, size))) return nullptr;
    }
    if (set) rds_rewind(*set);
    return set;
}

// For texts that hold a zero byte. The count has two bytes, which limits them to 65535 bytes.
void write_counted_bytes(ItemWriter& out, std::string_view bytes) {
    out.token(kQpCountedBytes);
    out.bu2(bytes.size());
    out.bytes(bytes);
}

// Table numbers are raised by one because a 0 ends the list. A hint for table 0 with the indexes 2
// and 5 travels as 1, its direction, 2, 2, 5, and the closing 0 follows.
void write_index_hints(ItemWriter& out, const ViewHints& hints) {
    for (const auto& hint : hints.index_hints) {
        out.bu1(hint.table + 1U);
        out.bu1(static_cast<size_t>(hint.direction));
        out.bu1(hint.indexes.size());
        for (const uint8_t index : hint.indexes) out.bu1(index);
    }
    out.bu1(0);
}

void read_index_hints(ItemReader& in, ViewHints& hints, size_t table_count) {
    // Set even if the list turns out to be empty, as hints that name none of the view's tables
    // still count as given.
    hints.has_index_hints = true;
    while (const uint8_t table_number = in.bu1()) {
        const auto direction = static_cast<HintDirection>(in.bu1());
        std::vector<uint8_t> indexes(in.bu1());
        // The numbers start at 1 here, so with three tables 3 is valid and 4 is not. There may be
        // no more hints than tables.
        if (table_number > table_count || indexes.size() > kMaxHintedIndexes ||
            hints.index_hints.size() == table_count) {
            reject(in, "index hint out of range");
        }
        for (uint8_t& index : indexes) index = in.bu1();
        hints.index_hints.push_back({static_cast<uint8_t>(table_number - 1), std::move(indexes), direction});
    }
}

}  // namespace

// Logs only the first reason, since later calls find the stream failed. Callers can therefore go
// on reading and reject again without filling the trace.
void reject(ItemReader& in, const char* reason) {
    if (in.ok()) qp_log(0, "Malformed view message: %s\n", reason);
    in.fail();
}

void write_table_name(ItemWriter& out, const TableName& name) {
    // The name has a fixed width and no length in front, so it is filled up with zero bytes.
    out.bytes(padded(name, kTableNameLength, '\0'));
}

TableName read_table_name(ItemReader& in) {
    return in.bytes(kTableNameLength);
}

void write_value(ItemWriter& out, const qp_value& value) {
    // Comes before the token is written, because these texts need a token of their own.
    if (value.text.find('\0') != std::string_view::npos) return write_counted_bytes(out, value.text);
    out.token(value.kind);
    switch (value.kind) {
        case QpCode::kString: out.string(value.text); break;
        case QpCode::kLong: out.bu4(static_cast<uint32_t>(value.integer)); break;
        case QpCode::kDouble: qp_dbv_put_double(out, value.real); break;
        case QpCode::kSet: write_set(out, *value.set); break;
        case QpCode::kNull: break;
        default: qp_illegal_condition("qc_dbv"); out.fail();
    }
    // The reader refuses longer texts, so the request fails here before it is sent.
    if (value.text.size() > kMaxTextValue) out.fail();
}

ViewValue read_value(ItemReader& in, QpCode token) {
    ViewValue value;
    read_value(in, token, value);
    return value;
}

void read_value(ItemReader& in, QpCode token, ViewValue& value) {
    // A value that is used again must not keep the set of an earlier request.
    value.owned_set.reset();
    if (token == kQpCountedBytes) {
        value.variable.assign(qp_value::of(in.bytes(in.bu2())));
        return;
    }
    switch (token) {
        case QpCode::kString:
            // The text is read into the room that the variable already has. The limit is one above
            // the longest valid text, so that one which is too long can be told from one that just
            // fits.
            value.variable.write_text([&](std::string& text) { in.string(kMaxTextValue + 1, text); });
            if (value.variable.value().text.size() > kMaxTextValue) reject(in, "text too long");
            break;
        case QpCode::kLong: value.variable.assign(qp_value::of(static_cast<int32_t>(in.bu4()))); break;
        case QpCode::kDouble: value.variable.assign(qp_value::of(qs_read_double(in))); break;
        case QpCode::kSet:
            value.owned_set = read_set(in);
            if (value.owned_set) {
                // The variable refers to the set in owned_set, so the two must stay together.
                // Moving the ViewValue is fine, as the set itself stays where it is.
                value.variable.assign(qp_value::of(*value.owned_set));
            } else {
                reject(in, "set does not fit its layout");
            }
            break;
        case QpCode::kNull: value.variable.assign(qp_value::null()); break;
        default:
            if (in.ok()) qp_illegal_condition("qs_parse");
            in.fail();
    }
}

void qp_dbv_put_hints(ItemWriter& out, const ViewHints& hints, size_t table_count) {
    // One entry for each HintKind, in the order of its values. Index hints also count as given by
    // the flag alone, and then only the closing 0 is written for them.
    const std::array given = {hints.has_index_hints || !hints.index_hints.empty(),
                              hints.buffer_size.has_value(),
                              hints.array_fetching.has_value(),
                              hints.array_size.has_value(),
                              hints.row_mode.has_value(),
                              hints.text.has_value(),
                              hints.ordered,
                              hints.no_hints};
    out.bu1(static_cast<size_t>(std::ranges::count(given, true)));
    for (size_t kind = 0; kind < given.size(); ++kind) {
        if (!given[kind]) continue;
        out.bu1(kind);
        switch (static_cast<HintKind>(kind)) {
            case kIndexes: write_index_hints(out, hints); break;
            case kBufferSize: out.bu4(*hints.buffer_size); break;
            case kArrayFetching: out.bu1(*hints.array_fetching ? 1 : 0); break;
            case kArraySize: out.bu4(*hints.array_size); break;
            case kRowMode: out.bu1(static_cast<size_t>(*hints.row_mode)); break;
            case kText: out.string(*hints.text); break;
            case kOrdered:
                // There is no count, so both sides must use the statement's number of tables. A
                // short order is filled up with 0: for three tables, 2, 1 is sent as 2, 1, 0.
                for (size_t i = 0; i < table_count; ++i)
                    out.bu1(i < hints.table_order.size() ? hints.table_order[i] : 0);
                break;
            case kNoHints: break;
        }
    }
}

ViewHints qs_read_hints(ItemReader& in, size_t table_count) {
    ViewHints hints;
    // The hints may come in any sequence. If a kind is repeated, the later one replaces the
    // earlier, except that index hints add up.
    for (int count = in.bu1(); count > 0 && in.ok(); --count) {
        switch (static_cast<HintKind>(in.bu1())) {
            case kIndexes: read_index_hints(in, hints, table_count); break;
            case kBufferSize: hints.buffer_size = in.bu4(); break;
            case kArrayFetching: hints.array_fetching = in.bu1() != 0; break;
            case kArraySize: hints.array_size = in.bu4(); break;
            case kRowMode: hints.row_mode = static_cast<HintRowMode>(in.bu1()); break;
            case kText: hints.text = in.string(kMaxStringHint - 1); break;
            case kOrdered:
                hints.ordered = true;
                hints.table_order.resize(table_count);
                for (uint8_t& order : hints.table_order) order = in.bu1();
                break;
            case kNoHints: hints.no_hints = true; break;
            // A hint carries no length, so an unknown one cannot be skipped and the whole message
            // is refused.
            default: reject(in, "unknown hint");
        }
    }
    return hints;
}

}  // namespace tarv
