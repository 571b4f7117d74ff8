#pragma once

#include <cstdint>
#include <functional>
#include <queue>
#include <variant>
#include <vector>

namespace tarv::driver {

struct dbs_cursor;
struct dbs_session;
struct qps_query;

/// Gives sessions, table cursors and queries small ids, from 1, out of one space. It owns none of them.
class dbs_id_table {
public:
    using Record = std::variant<std::monostate, dbs_session*, dbs_cursor*, qps_query*>;

    /// Returns the lowest free id.
    int32_t add(Record record);

    /// Null when the id is unknown or belongs to another kind of record.
    template <class T>
    T* find(int32_t id) const {
        T* const* record = holds(id) ? std::get_if<T*>(&records_[id - 1]) : nullptr;
        return record ? *record : nullptr;
    }

    /// 0, or 1 when the id lies beyond the blocks of kBlockSize ids that have been handed out so far.
    int release(int32_t id);

    static constexpr int32_t kBlockSize = 128;

private:
    bool holds(int32_t id) const { return id >= 1 && static_cast<size_t>(id) <= records_.size(); }

    std::vector<Record> records_;
    std::priority_queue<int32_t, std::vector<int32_t>, std::greater<>> free_ids_;
};

}  // namespace tarv::driver
