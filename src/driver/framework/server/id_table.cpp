/*
 * Hands out ids that are slot numbers plus one, so id 1 is records_[0]; freed slots wait in a
 * min-heap and are refilled before the vector grows.
 */
#include "driver/framework/server/id_table.h"

namespace tarv::driver {

int32_t dbs_id_table::add(Record record) {
    if (free_ids_.empty()) {
        records_.push_back(record);
        return static_cast<int32_t>(records_.size());
    }
    const int32_t id = free_ids_.top();
    free_ids_.pop();
    records_[id - 1] = record;
    return id;
}

int dbs_id_table::release(int32_t id) {
    // Rounds up to whole blocks: with 3 records, ids 4 to 128 give 0 without effect and 129 gives
    // 1.
    const size_t blocks = (records_.size() + kBlockSize - 1) / kBlockSize;
    if (id < 1 || static_cast<size_t>(id) > blocks * kBlockSize) return 1;
    // An id pushed twice would later be given to two records at once.
    if (!holds(id) || std::holds_alternative<std::monostate>(records_[id - 1])) return 0;
    records_[id - 1] = {};
    free_ids_.push(id);
    return 0;
}

}  // namespace tarv::driver
