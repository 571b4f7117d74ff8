#include "driver/agent/column_ids.h"

#include "sql/base/exceptions.h"

namespace tarv::driver {

SQLQdbColumnIdTable::Level SQLQdbColumnIdTable::Pop() {
    if (levels.empty()) sql_internal_error(__FILE__, __LINE__, "Column id table is empty");
    Level top = std::move(levels.back());
    levels.pop_back();
    return top;
}

std::span<const SQLQdbColumnId> SQLQdbColumnIdTable::Current(int32_t relative) const {
    const int32_t level = Top() + relative;
    if (relative > 0 || level < 0) sql_internal_error(__FILE__, __LINE__, "Column id level %d not found", relative);
    return levels[static_cast<size_t>(level)];
}

const SQLQdbColumnId& SQLQdbColumnIdTable::Entry(int32_t relative, int32_t index) const {
    const std::span<const SQLQdbColumnId> level = Current(relative);
    if (index < 0 || static_cast<size_t>(index) >= level.size())
        sql_internal_error(__FILE__, __LINE__, "Column id %d not found", index);
    return level[static_cast<size_t>(index)];
}

}  // namespace tarv::driver
