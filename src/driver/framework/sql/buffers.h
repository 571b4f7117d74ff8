#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "driver/framework/driver_ops.h"
#include "driver/framework/sql/sql_request.h"

// The memory in which a database's library finds a statement's parameters and leaves its results, in the database's
// own form. A buffer has a value for each row of an array.

namespace tarv::driver {

struct qdb_buffer {
    DatabaseType db;
    int32_t stride = 0;  // from one row's value to the next
    char* data = nullptr;

    // Arrays with elements of the sizes that the server properties give; null where they ask for none.
    void* indicators = nullptr;
    void* lengths = nullptr;
    size_t offset = 0;  // of `data` in the block of its list

    char* value(int32_t row) const { return data + static_cast<size_t>(row) * stride; }
};

/// The buffers of one list, entry for entry.
struct qdb_buffers {
    qdb_buffers() = default;
    qdb_buffers(const qdb_buffers&) = delete;

    std::vector<qdb_buffer> entries;
    int32_t rows = 1;

    std::vector<char> data, indicators, lengths;
};

// Both return 0 or -1.
int qdb_alloc_var_buffers(qdb_buffers& buffers, std::span<const qdb_var> variables, int32_t rows);
int qdb_alloc_array_buffers(qdb_buffers& buffers, std::span<const qdb_output> outputs, int32_t rows);

/// The database's type for a column or a free value; nothing on failure.
std::optional<DatabaseType> qdb_database_type(const ValueDescription& value);

}  // namespace tarv::driver
