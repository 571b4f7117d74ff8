/*
 * Builds, splits and compares keys, and picks the index that suits a list of columns. Key
 * functions advance through packed bytes by column size, while row functions find each column at
 * its own offset; both recurse into combined columns. Flattening drops inactive columns, but the
 * key functions count the size of whatever is in the list, so one key must be built, measured and
 * read with the same list.
 */
#include "db/dictionary/keys.h"

#include <algorithm>

#include "env/log/log.h"
#include "text/byte_compare.h"
#include "text/collation.h"
#include "text/store_mode.h"
#include "util/strings.h"

namespace tarv {
namespace {

void flatten(ColumnList list, ColumnVector& flat) {
    for (const qpd_column* column : list) {
        if (column->combined()) {
            flatten(column->children, flat);
        } else if (column->stored()) {
            flat.push_back(column);
        }
    }
}

/// An inactive column at the end of the table lies beyond the rows that callers hold.
bool lies_within(const qpd_column& column, ConstRow row) {
    return size_t{column.offset} + column.size <= row.size();
}

// Compares without subtracting, since a difference such as the smallest integer minus 1 would
// overflow.
template <typename Number>
int sign_of_difference(Number a, Number b) {
    return (a > b) - (a < b);
}

/// For the types whose order is the same in keys and in rows.
std::optional<int> compare_binary(ColumnType type, std::string_view a, std::string_view b) {
    if (is_integer_type(type)) return sign_of_difference(get_integer(type, a), get_integer(type, b));
    if (is_real_type(type)) return sign_of_difference(get_real(type, a), get_real(type, b));
    if (type == QDM_RAW) return a.compare(b);
    return std::nullopt;
}

int compare_key_texts(ColumnType type, std::string_view a, std::string_view b) {
    a = up_to_nul(a);
    b = up_to_nul(b);
    // Empty texts are settled here, before any collation: one sorts before every other text, and
    // two are equal.
    if (a.empty() || b.empty()) return sign_of_difference(!a.empty(), !b.empty());
    if (TSSis_utft()) return ICUStringNNCmp(a, b, CaseRule::kSensitive, Padding::kNone);
    return type == QDM_STRING ? TSSstrcmp_diff(a, b) : TSSmbs_ncmp(a, b, std::max(a.size(), b.size()));
}

// Both keys must still hold the whole part, for first() and subspan() don't check. A plain part is
// passed over whatever the outcome, so that the next one starts at the right byte. A type that
// can't be compared is logged and counts as equal.
int compare_key_part(ConstRow& key1, ConstRow& key2, const qpd_column& part) {
    if (part.combined()) return _compare_cols(key1, key2, part.children);
    const std::string_view a = as_text(key1.first(part.size));
    const std::string_view b = as_text(key2.first(part.size));
    const auto order = is_string_type(part.type) ? compare_key_texts(part.type, a, b) : compare_binary(part.type, a, b);
    if (!order) log_mesg("_compare_cols", 0, "unknown type in compare cols 0%o\n", part.type);
    key1 = key1.subspan(part.size);
    key2 = key2.subspan(part.size);
    return order.value_or(0);
}

// Counts the leading index parts that are the very columns of the list, in the same order. For an
// index on (a, b, c), the list (a, b) matches 2 and is kLeadingParts, (a, x) matches 1 and is
// kSomeColumns, and (b, a) matches 0 and is kNone.
IndexMatch match_index(const qpd_index& index, ColumnList list) {
    const auto matched = static_cast<size_t>(std::ranges::mismatch(index.parts, list).in2 - list.begin());
    // Has to come before the next test, which an index without parts would pass with 0 equal to 0.
    if (matched == 0) return {};
    if (matched == index.parts.size()) {
        return {index.dupl ? IndexMatch::kDuplicates : IndexMatch::kUnique, list.size(), &index};
    }
    return {matched == list.size() ? IndexMatch::kLeadingParts : IndexMatch::kSomeColumns, matched, &index};
}

}  // namespace

ColumnVector qpd_copy_column_list(ColumnList list) {
    ColumnVector flat;
    flatten(list, flat);
    return flat;
}

ColumnVector qpd_flatten_column(const qpd_column& column) {
    const qpd_column* const list[] = {&column};
    return qpd_copy_column_list(list);
}

ColumnVector qpd_primary_key_columns(const qpd_table& table) {
    return qpd_copy_column_list(qpd_index_parts(table, kPrimaryIndex));
}

// Columns are compared by address, so one that merely has the same name is not found.
bool qpd_column_in_list(ColumnList list, const qpd_column& column) {
    return std::ranges::any_of(list, [&](const qpd_column* member) {
        return member == &column || qpd_column_in_list(member->children, column);
    });
}

size_t qpd_combined_length(ColumnList list) {
    size_t length = 0;
    for (const qpd_column* column : list) {
        length += column->combined() ? qpd_combined_length(column->children) : column->size;
    }
    return length;
}

size_t qpd_max_key_length(const qpd_table& table) {
    size_t longest = 0;
    for (const qpd_index& index : table.indexes) longest = std::max(longest, qpd_combined_length(index.parts));
    return longest;
}

void qpd_append_key(std::string& key, ConstRow row, ColumnList list) {
    for (const qpd_column* column : list) {
        if (column->combined()) {
            qpd_append_key(key, row, column->children);
        } else if (lies_within(*column, row)) {
            key += column->value(row);
        } else {
            // The zeros keep the later columns in their places, so that the key has the length
            // that qpd_combined_length gives.
            key.append(column->size, '\0');
        }
    }
}

std::string qpd_key_from_row(ConstRow row, ColumnList list) {
    std::string key;
    qpd_append_key(key, row, list);
    return key;
}

ConstRow qpd_row_from_key(Row row, ConstRow key, ColumnList list) {
    for (const qpd_column* column : list) {
        if (column->combined()) {
            key = qpd_row_from_key(row, key, column->children);
        } else {
            if (lies_within(*column, row)) put_text(column->place(row), as_text(key.first(column->size)));
            // The column's bytes are used up even when it lies beyond the row, or the columns
            // after it would get the wrong ones.
            key = key.subspan(column->size);
        }
    }
    return key;
}

int _compare_cols(ConstRow& key1, ConstRow& key2, ColumnList list) {
    for (const qpd_column* part : list) {
        if (const int order = compare_key_part(key1, key2, *part)) return order;
    }
    return 0;
}

int qpd_compare_keys(ConstRow key1, ConstRow key2, ColumnList list) {
    return _compare_cols(key1, key2, list);
}

int compare_column(ConstRow row1, ConstRow row2, const qpd_column& column) {
    if (column.combined()) return qpd_compare_rows(row1, row2, column.children);
    // A column that either row is too short for can't decide the order and counts as equal.
    if (!lies_within(column, row1) || !lies_within(column, row2)) return 0;
    const std::string_view a = column.value(row1);
    const std::string_view b = column.value(row2);
    if (is_string_type(column.type)) {
        const TextOrder order = column.type == QDM_MBSTRING ? TextOrder::kCollating : TextOrder::kBytes;
        return a == b ? 0 : TSSmbs_collate_n(a, b, column.size, order);
    }
    const std::optional<int> order = compare_binary(column.type, a, b);
    if (!order) {
        log_mesg("_compare_cols", 0, "Unknown type in compare_column %s : 0%o\n", column.name.c_str(), column.type);
    }
    return order.value_or(0);
}

int qpd_compare_rows(ConstRow row1, ConstRow row2, ColumnList list) {
    for (const qpd_column* column : list) {
        if (const int order = compare_column(row1, row2, *column)) return order;
    }
    return 0;
}

IndexMatch qpd_index_column_list(const qpd_table& table, ColumnList list) {
    if (list.size() == 1 && list.front()->has(kColumnIndex)) {
        const std::string_view name = list.front()->name;
        // The digits at the end of the name are the index number: "index12" gives 12. For a name
        // of digits only, npos + 1 wraps to 0 and the whole name is parsed.
        const std::optional<int> nr = parse_integer<int>(name.substr(name.find_last_not_of("0123456789") + 1));
        if (const qpd_index* const index = qpd_find_index(table, nr.value_or(0))) {
            return {index->dupl ? IndexMatch::kDuplicates : IndexMatch::kUnique, index->parts.size(), index};
        }
    }
    IndexMatch best{.index = qpd_find_index(table, kPrimaryIndex)};
    for (const qpd_index& index : table.indexes) {
        const IndexMatch match = match_index(index, list);
        // Lower modes are better, so the order of the enumerators in IndexMatch matters. The
        // number of parts decides between equal modes, and a full tie keeps the earlier index. An
        // index that matches nothing can't replace the initial kNone, which therefore goes back
        // with index 1.
        if (match.mode < best.mode || (match.mode == best.mode && match.equal_parts > best.equal_parts)) best = match;
    }
    return best;
}

}  // namespace tarv
