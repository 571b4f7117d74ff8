// Where a cursor stands, and the statements that move it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "db/client/column_store.h"

namespace tarv {

/// One kind of query on one index. It is parsed once, and reads a set of rows each time that it is executed.
struct StatementSlot {
    std::unique_ptr<ClientStatement> statement;
    ColumnVector parameters;  // the columns whose values it is executed with, in their order
    int index = 0;
    bool executed = false;
    int32_t rows_left = 0;
    int32_t error = 0;  // of the last fetch
    int budget = 0;     // how often that error may still be repeated without asking the database
};

enum class Direction { kNone, kForward, kBackward };

struct dbc_position {
    static constexpr size_t kSlotCount = 8;

    bool positioned = false;
    bool has_current = false;  // a deleted row leaves a position, but no current row
    bool read_with_lock = false;
    int32_t dlock_id = 0;
    std::string key;    // of the index; on an index with duplicates the primary key follows
    int key_index = 0;  // the number of the index whose key it holds; 0 while none was saved

    // Of the last find command.
    Direction direction = Direction::kNone;
    size_t slot = 0;

    RowReceiver receiver;
    std::array<StatementSlot, kSlotCount> slots;
};

}  // namespace tarv
