#include "driver/framework/sql/buffers.h"

#include "driver/common/server_property.h"

namespace tarv::driver {
namespace {

constexpr int32_t kLengthPrefixSize = 2;

int32_t extra_bytes(const qdb_var& variable) {
    return variable.flags & kBindCounted ? kLengthPrefixSize : 0;
}

int32_t extra_bytes(const qdb_output&) {
    return 0;
}

/// Gives each entry its share of one block, with `size` bytes for each row.
void share_out(qdb_buffers& buffers, std::vector<char>& block, void* qdb_buffer::*member, size_t size) {
    const size_t share = size * buffers.rows;
    if (share == 0) return;
    block.resize(share * buffers.entries.size());
    for (size_t i = 0; i < buffers.entries.size(); ++i) buffers.entries[i].*member = block.data() + i * share;
}

template <class Entry>
int lay_out(qdb_buffers& buffers, std::span<const Entry> list, int32_t rows, size_t indicator_size,
            size_t length_size) {
    buffers.rows = rows;
    const size_t first = buffers.entries.size();
    buffers.entries.reserve(first + list.size());
    size_t end = 0;
    for (const Entry& entry : list) {
        const std::optional<DatabaseType> db = qdb_database_type(entry);
        const int padding = db ? dbs_layer().db_align(entry.type(), end) : -1;
        if (padding < 0) return -1;
        const bool doubled = entry.type() == ValueType::kRaw && dbs_properties().wide_strings == kDoubledStrings;
        const int32_t stride = (db->size + extra_bytes(entry)) * (doubled ? 2 : 1);
        qdb_buffer& buffer = buffers.entries.emplace_back(qdb_buffer{.db = *db, .stride = stride});
        buffer.offset = end + padding;
        end = buffer.offset + static_cast<size_t>(stride) * rows;
    }
    buffers.data.resize(end + 1);  // so that an empty value has an address too
    for (size_t i = first; i < buffers.entries.size(); ++i) {
        buffers.entries[i].data = buffers.data.data() + buffers.entries[i].offset;
    }
    share_out(buffers, buffers.indicators, &qdb_buffer::indicators, indicator_size);
    share_out(buffers, buffers.lengths, &qdb_buffer::lengths, length_size);
    return 0;
}

}  // namespace

int qdb_alloc_var_buffers(qdb_buffers& buffers, std::span<const qdb_var> variables, int32_t rows) {
    const dbs_server_property& properties = dbs_properties();
    return lay_out(buffers, variables, rows, properties.sql_flags & kSqlIndicatorArrays ? properties.indicator_size : 0,
                   properties.sql_flags & kSqlLengthArrays ? properties.length_size : 0);
}

int qdb_alloc_array_buffers(qdb_buffers& buffers, std::span<const qdb_output> outputs, int32_t rows) {
    return lay_out(buffers, outputs, rows, dbs_properties().indicator_size, dbs_properties().length_size);
}

std::optional<DatabaseType> qdb_database_type(const ValueDescription& value) {
    if (value.column) return DatabaseType{value.column->db_type, value.column->db_size};
    return dbs_layer().column_type(value.free_type, value.free_size);
}

}  // namespace tarv::driver
