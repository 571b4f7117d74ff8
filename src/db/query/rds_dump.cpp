#include "db/query/rds_dump.h"

#include <algorithm>
#include <string>

#include "db/query/rds_grouping.h"
#include "db/query/rds_packing.h"
#include "util/hex.h"
#include "util/strings.h"

namespace tarv {
namespace {

std::string element_text(RdsType type, std::string_view bytes) {
    const int size = static_cast<int>(bytes.size());
    switch (type) {
        case RdsType::kByte: return formatted("[chr]%d ", get_integer(QDM_CHAR, bytes));
        case RdsType::kShort: return formatted("[sht]%d ", get_integer(QDM_SHORT, bytes));
        case RdsType::kLong: return formatted("[lng]%d ", get_integer(QDM_LONG, bytes));
        case RdsType::kFloat: return formatted("[flt]%f ", get_real(QDM_FLOAT, bytes));
        case RdsType::kDouble: return formatted("[dbl]%f ", get_real(QDM_DOUBLE, bytes));
        case RdsType::kText:
        case RdsType::kPackedText: return formatted("[str(%d)]%.*s ", size, size, bytes.data());
        case RdsType::kRaw:
        case RdsType::kPackedRaw: return formatted("[raw(%d)]%s ", size, hex_encode(bytes).c_str());
    }
    qp_illegal_condition("qp_rds");
    return {};
}

std::string value_text(const rds_column& column, std::string_view bytes) {
    std::string text;
    for (size_t i = 0; i < column.dept; ++i)
        text += element_text(column.type, bytes.substr(i * column.size, column.size));
    return text;
}

const char* absence_text(RdsState state) {
    if (state == RdsState::kClear) return "<clear> ";
    return state == RdsState::kNull ? "<null> " : "<unref> ";
}

std::string entry_text(const rds_column& column, const PackedRowReader::Entry& entry) {
    switch (entry.state) {
        case RdsState::kClear: return "CLEAR";
        case RdsState::kNull: return "NULL";
        case RdsState::kUnref: return "UNREF";
        case RdsState::kValue: break;
    }
    const int size = static_cast<int>(entry.value.size());
    switch (column.type) {
        case RdsType::kText: return formatted("[str(%d)]%.*s", size, size, entry.value.data());
        case RdsType::kPackedText: return formatted("[vstr(%d)]%.*s", size, size, entry.value.data());
        case RdsType::kPackedRaw: return formatted("[vraw(%d)]%s", size, hex_encode(entry.value).c_str());
        default: return value_text(column, entry.value);
    }
}

/// Gives the row's length; 0 when there is no row.
size_t rds_dump_packed_row(const qp_rds& set, ConstRow bytes) {
    PackedRowReader reader(set.columns, bytes);
    if (reader.row_number() == 0) {
        qp_log(0, "End of RDS\n");
        return 0;
    }
    std::vector<std::string> texts(set.columns.size(), "-");
    for (PackedRowReader::Entry entry{}; reader.next(entry);) {
        texts[entry.column] = entry_text(set.columns[entry.column], entry);
    }
    std::string line = formatted("[%u]", reader.row_number());
    for (size_t i = 0; i < texts.size(); ++i) line += formatted(" %zu:", i + 1) + texts[i];
    qp_log(0, "%s\n", line.c_str());
    return reader.ok() ? reader.length() : 0;
}

void dump_packed_rows(qp_rds& set) {
    size_t offset = 0;
    for (int32_t row = 0; row < set.tot_entry; ++row) {
        const auto bytes = set.storage.view(offset, set.scratch);
        const size_t length = bytes ? rds_dump_packed_row(set, *bytes) : 0;
        if (length == 0) return;
        offset += length;
    }
}

void dump_expanded_rows(qp_rds& set) {
    const auto position = std::pair(set.cur_entry, set.total_used);
    const auto columns = set.columns;
    const auto current_row = set.row_buffer;
    for (rds_rewind(set); rds_fetch_next(set) == QpResult::kYes;) rds_dump_row(set, rds_current_row(set));
    std::tie(set.cur_entry, set.total_used) = position;
    std::ranges::copy(columns, set.columns.begin());
    std::ranges::copy(current_row, set.row_buffer.begin());
}

std::string keys_text(const RdsKeys& keys) {
    std::string text;
    for (const int key : keys) text += formatted(" %d", key);
    return text;
}

void rds_dump_columns(const qp_rds& set) {
    for (int number = 0; const rds_column& column : set.columns) {
        qp_log(1, "[%2d] type %3d dept %3d size %3d offset %3d\n", number++, static_cast<int>(column.type), column.dept,
               column.size, column.offset);
    }
}

void rds_dump_group(const rds_grouping& group) {
    std::string functions;
    for (const auto& [column, code] : group.functions)
        functions += formatted(" %d (%s)", column, rds_function_name(code));
    qp_log(1, "Group Index:%s\nGroup Func: %s\n", keys_text(group.keys).c_str(), functions.c_str());
}

}  // namespace

void rds_dump_row(const qp_rds& set, ConstRow row) {
    std::string line;
    for (const rds_column& column : set.columns) {
        line += column.state == RdsState::kValue ? value_text(column, as_text(column.bytes(row)))
                                                 : absence_text(column.state);
    }
    qp_log(0, "%s\n", line.c_str());
}

void qp_rds_process_rows(qp_rds& set, bool expanded) {
    if (set.is_packed() && !expanded) {
        dump_packed_rows(set);
    } else {
        dump_expanded_rows(set);
    }
}

void rds_dump_reduction(const qp_rds& set) {
    if (set.cur_entry == 0) return;
    const double used_per_row = static_cast<double>(set.total_used) / set.cur_entry;
    qp_log(1, "Reduction at entry %d, total used %zu (row size %d, reduce size %d)\n", set.cur_entry, set.total_used,
           set.row_size, set.reduce_size);
    qp_log(2, "Total unreduced: %2.2f\n", used_per_row / set.reduce_size);
    qp_log(2, "Without reduction: %2.2f\n", used_per_row / set.row_size);
}

void rds_dump_info(qp_rds& set) {
    qp_log(0, "Dump Info on RDS:\n");
    qp_log(1, "MalId %u - Size %d %d - Flag %u\n", set.mal_id, set.row_size, set.reduce_size, set.flags);
    if (set.is_packed()) rds_dump_reduction(set);
    rds_dump_columns(set);
    if (!set.sort_keys.empty()) qp_log(1, "Index:%s\n", keys_text(set.sort_keys).c_str());
    if (set.group) rds_dump_group(*set.group);
    qp_rds_process_rows(set, true);
    qp_rds_process_rows(set, false);
}

void rds_info(qp_rds& set) {
    qp_log(0, "Info on RDS:\n");
    rds_dump_reduction(set);
    qp_rds_process_rows(set, true);
}

}  // namespace tarv
