#include "db/query/rds.h"

#include <algorithm>
#include <cstdlib>

#include "db/common/errors.h"
#include "db/query/rds_packing.h"
#include "db/query/rds_sorted.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "util/process_state.h"

namespace tarv {
namespace {

constexpr uint32_t kKindFlags = kRdsPacked | kRdsSorted;
constexpr int32_t kDefaultRdsFull = 5;

size_t stored_row_size(std::span<const rds_column> columns, size_t row_size, uint32_t flags) {
    if (flags & kRdsPacked) return rds_longest_packed_row(columns, row_size);
    return row_size + (flags & kRdsStateBitmaps ? rds_bitmap_size(columns.size()) : 0);
}

size_t offset_of(const qp_rds& set, int32_t physical) {
    return static_cast<size_t>(physical) * set.reduce_size;
}

bool store_packed_row(qp_rds& set, ConstRow packed) {
    if (set.storage.write(set.storage.size(), packed)) return true;
    set.packs_whole_row = true;
    return false;
}

void count_row(qp_rds& set) {
    set.cur_entry = ++set.tot_entry;
    if (set.is_packed()) set.total_used = set.storage.size();
}

QpResult malformed_row(const qp_rds& set) {
    qp_set_errno(E_QDM_SQL);
    qp_error("Row %d of a result data set is malformed", set.cur_entry + 1);
    return QpResult::kError;
}

QpResult fetch_packed_row(qp_rds& set) {
    const auto bytes = set.storage.view(set.total_used, set.scratch);
    // Only a set from outside counts more rows than its bytes hold.
    if (!bytes) return set.total_used == set.storage.size() ? malformed_row(set) : QpResult::kError;
    PackedRowReader reader(set.columns, *bytes);
    rds_unpack_row(reader, set.columns, set.row_buffer);
    if (!reader.ok()) return malformed_row(set);
    if (reader.row_number() == 0) return QpResult::kNo;
    set.total_used += reader.length();
    return QpResult::kYes;
}

QpResult fetch_plain_row(qp_rds& set) {
    if (!rds_order_pending_rows(set)) return QpResult::kError;
    const int32_t physical = set.is_sorted() ? set.index[static_cast<size_t>(set.cur_entry)] : set.cur_entry;
    return rds_read_row(set, physical) ? QpResult::kYes : QpResult::kError;
}

}  // namespace

std::unique_ptr<qp_rds> rds_open(std::vector<rds_column> columns, size_t row_size, uint32_t flags) {
    const uint32_t kind = flags & kKindFlags;
    if (kind != kRdsPacked && kind != kRdsPlain && kind != kRdsSorted) {
        qp_log(0, "Illegal flag for RDS: %o (%o)\n", kind, flags);
    }
    const size_t reduce_size = stored_row_size(columns, row_size, flags);
    if (std::max(row_size, reduce_size) > kRdsMaxRowSize) {
        log_mesg("rds", 0, "Rds size (%zu,%zu) exceeds internal limit (%zu)\n", reduce_size, row_size, kRdsMaxRowSize);
        return nullptr;
    }

    auto set = std::make_unique<qp_rds>();
    set->columns = std::move(columns);
    for (rds_column& column : set->columns) column.state = RdsState::kValue;
    set->flags = flags;
    set->row_size = static_cast<uint16_t>(row_size);
    set->reduce_size = static_cast<uint16_t>(reduce_size);
    set->storage = RdsStorage((flags & kRdsInMemory) == 0);
    set->row_buffer.resize(set->is_packed() ? row_size : reduce_size);
    set->scratch.resize(reduce_size);
    if (set->is_packed()) set->previous_row.resize(row_size);
    return set;
}

std::unique_ptr<qp_rds> rds_open(std::vector<rds_column> columns, uint32_t flags) {
    size_t row_size = 0;
    for (rds_column& column : columns) {
        column.offset = static_cast<uint16_t>(row_size);
        row_size += column.length();
    }
    return rds_open(std::move(columns), row_size, flags);
}

std::unique_ptr<qp_rds> rds_open_single(RdsType type, size_t size, uint32_t flags) {
    size = std::max<size_t>(size, 1);
    return rds_open({rds_column{type, static_cast<uint16_t>(size)}}, size, flags);
}

std::unique_ptr<qp_rds> rds_open_compressed(std::vector<rds_column> columns, size_t row_size, uint32_t flags) {
    return rds_open(std::move(columns), row_size, flags | kRdsPacked);
}

bool rds_put_row(qp_rds& set, ConstRow row) {
    if (set.is_sorted() && !set.is_packed()) {
        qp_illegal_condition("qp_rds");
        return false;
    }
    if (!(set.is_packed() ? store_packed_row(set, rds_pack_row(set, row)) : rds_write_row_at(set, set.tot_entry, row)))
        return false;
    count_row(set);
    return true;
}

bool rds_put_packed_row(qp_rds& set, ConstRow packed) {
    if (!set.is_packed()) {
        qp_illegal_condition("qp_rds");
        return false;
    }
    if (!store_packed_row(set, packed)) return false;
    count_row(set);
    return true;
}

QpResult rds_fetch_next(qp_rds& set, Row row) {
    if (rds_at_end(set)) return QpResult::kNo;
    const QpResult result = set.is_packed() ? fetch_packed_row(set) : fetch_plain_row(set);
    if (result != QpResult::kYes) return result;
    if (!row.empty()) copy_bytes(rds_current_row(set), row.first(set.row_size));
    ++set.cur_entry;
    return QpResult::kYes;
}

bool rds_skip(qp_rds& set, int32_t rows) {
    if (rows < 0) {
        qp_illegal_condition("qp_rds");
        return false;
    }
    if (set.is_packed()) {
        while (rows > 0 && rds_fetch_next(set) == QpResult::kYes) --rows;
        return rows == 0;
    }
    if (rows > set.tot_entry - set.cur_entry) {
        qp_log(0, "Skip to high (skip %d total %d cur %d)\n", rows, set.tot_entry, set.cur_entry);
        return false;
    }
    set.cur_entry += rows;
    return true;
}

void rds_rewind(qp_rds& set) {
    set.cur_entry = 0;
    set.total_used = 0;
}

void rds_reset(qp_rds& set) {
    rds_rewind(set);
    set.tot_entry = 0;
    set.storage.truncate(0);
    set.index.clear();
    set.unsorted_from.reset();
    set.packs_whole_row = true;
}

void rds_clear_one(qp_rds& set, bool force) {
    if ((set.flags & kRdsKept) && !force) return;
    rds_reset(set);
    set.storage.release();
}

bool rds_read_row(qp_rds& set, int32_t physical) {
    if (!set.storage.read(offset_of(set, physical), set.row_buffer)) return false;
    if (set.has_bitmaps()) rds_apply_state_bitmap(set.columns, ConstRow(set.row_buffer).subspan(set.row_size));
    return true;
}

bool rds_write_row_at(qp_rds& set, int32_t physical, ConstRow row) {
    row = row.first(set.row_size);
    if (!set.has_bitmaps()) return set.storage.write(offset_of(set, physical), row);
    copy_bytes(row, set.scratch);
    rds_make_state_bitmap(set.columns, Row(set.scratch).subspan(set.row_size));
    return set.storage.write(offset_of(set, physical), set.scratch);
}

int32_t rds_full_default(int32_t resource) {
    // Taken from the environment of the process once, and again after the process is pointed at another.
    static std::optional<int32_t>& rows = forgettable(*new std::optional<int32_t>);
    if (!rows) {
        int32_t value = std::atoi(al_getenv("RDS_FULL").value_or("").c_str());
        if (value <= 0) value = resource > 0 ? resource : kDefaultRdsFull;
        qp_log(0, "RDS_FULL: %d\n", value);
        rows = value;
    }
    return *rows;
}

}  // namespace tarv
