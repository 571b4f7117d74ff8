#include "db/query/rds_transfer.h"

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>

#include "db/common/errors.h"
#include "db/query/rds_packing.h"
#include "db/query/wire_items.h"
#include "env/streams/stream.h"
#include "ipc/combo.h"

namespace tarv {
namespace {

constexpr size_t kPieceSize = 3096;

struct Counts {
    size_t bytes = 0;
    int32_t rows = 0;
};

void write_counts(ItemWriter& out, Counts counts) {
    if (counts.bytes > std::numeric_limits<uint32_t>::max()) out.fail();
    out.bu4(static_cast<uint32_t>(counts.bytes));
    if (counts.bytes != 0) out.bu4(static_cast<uint32_t>(counts.rows));
}

Counts read_counts(ItemReader& in) {
    const size_t bytes = in.bu4();
    return {bytes, bytes != 0 ? static_cast<int32_t>(in.bu4()) : 0};
}

/// Reads in pieces, so that memory grows with the bytes that really come and not with the count announced.
template <class Take>
void read_pieces(ItemReader& in, size_t size, Take take) {
    for (size_t offset = 0; offset < size && in.ok(); offset += kPieceSize) {
        take(in.bytes(std::min(kPieceSize, size - offset)));
    }
}

bool fit_layout(const qp_rds& set, Counts counts) {
    const auto rows = static_cast<size_t>(counts.rows);
    const size_t shortest = set.is_packed() ? kShortestPackedRow : set.reduce_size;
    if (counts.rows >= 0 && counts.bytes >= rows * shortest && counts.bytes <= rows * set.reduce_size) return true;
    qp_set_errno(E_QDM_SQL);
    qp_error("A result data set of %d rows cannot have %zu bytes", counts.rows, counts.bytes);
    return false;
}

/// Forgets the rows of a set that takes rows from outside. Where it was read stays as it was: its caller rewinds it
/// before it reads the new rows.
void empty_for_loading(qp_rds& set) {
    const int32_t entry = set.cur_entry;
    const size_t used = set.total_used;
    rds_reset(set);
    set.cur_entry = entry;
    set.total_used = used;
}

/// Ends the loading of a set whose storage has been written, or has failed to be.
bool finish_loading(qp_rds& set, int32_t rows, bool stored) {
    if (!stored) {
        empty_for_loading(set);
        return false;
    }
    set.tot_entry = rows;
    if (set.is_sorted()) {
        std::vector<int32_t> storage_order(static_cast<size_t>(rows));
        std::iota(storage_order.begin(), storage_order.end(), 0);
        set.index.assign(storage_order);
    }
    return true;
}

/// Whether the storage still holds rows that were deleted from the index.
bool has_deleted_rows(const qp_rds& set) {
    return set.is_sorted() && set.storage.size() != static_cast<size_t>(set.tot_entry) * set.reduce_size;
}

/// A piece that crosses the end of a block of the storage is read whole before it is written. Out of line, as it
/// comes only once in 8 KB.
[[gnu::noinline]] bool take_crossing_piece(RdsStorage& storage, ItemReader& in, size_t size) {
    std::array<char, kPieceSize> buffer;
    const Row piece = Row(buffer).first(size);
    return in.bytes_into(piece) && storage.write(storage.size(), piece);
}

/// Reads one piece into the end of the storage. False when the stream fails or the storage cannot take the piece,
/// which has then been read all the same.
bool take_piece(RdsStorage& storage, ItemReader& in, size_t size) {
    if (storage.size() % RdsStorage::kBlockSize + size > RdsStorage::kBlockSize) {
        return take_crossing_piece(storage, in, size);
    }
    if (storage.append(size, [&](Row part) { return in.bytes_into(part); })) return true;
    // Only a block that cannot be had leaves the stream as it was.
    if (in.ok()) in.bytes(size);
    return false;
}

bool defer_to_driver(qp_rds& set, al_stream& stream) {
    // Only a read from the overflow file can fail, and the driver could not be told. The driver in the runtime
    // writes its answers itself.
    if (!(stream.flags() & kStreamInProcess) || ipc_is_combo_driver() || set.storage.has_spilled()) return false;
    return ipc_combo_defer(stream, set.storage.size(), [&set](size_t offset, void* destination, size_t length) {
        std::ignore = set.storage.read(offset, Row(static_cast<char*>(destination), length));
    });
}

}  // namespace

bool rds_send(qp_rds& set, al_stream& stream) {
    ItemWriter out;
    if (has_deleted_rows(set)) {
        const auto block = rds_to_block(set);
        if (block) rds_send_block(*block, out);
        return block && out.send(stream);
    }
    const size_t size = set.storage.size();
    write_counts(out, {size, set.tot_entry});
    if (!out.send(stream)) return false;
    if (size == 0 || defer_to_driver(set, stream)) return true;

    std::array<char, kPieceSize> buffer;
    for (size_t offset = 0; offset < size; offset += kPieceSize) {
        const auto piece = set.storage.view(offset, Row(buffer).first(std::min(kPieceSize, size - offset)));
        if (!piece) return false;
        sputs(as_text(*piece), stream);
        trace_written_bytes(as_text(*piece));
    }
    return true;
}

bool rds_receive(qp_rds& set, al_stream& stream) {
    ItemReader in(stream);
    const Counts counts = read_counts(in);
    empty_for_loading(set);
    // The bytes come in the pieces that a sender writes, each read and traced whole. When they cannot be stored,
    // the rest is read all the same, so that the stream stays in step.
    bool stored = in.ok() && fit_layout(set, counts);
    for (size_t offset = 0; offset < counts.bytes && in.ok(); offset += kPieceSize) {
        const size_t size = std::min(kPieceSize, counts.bytes - offset);
        if (stored) {
            stored = take_piece(set.storage, in, size);
        } else {
            in.bytes(size);
        }
    }
    return finish_loading(set, counts.rows, stored && in.ok());
}

std::optional<rds_block> rds_to_block(qp_rds& set) {
    rds_block block{set.tot_entry, {}};
    if (set.storage.size() == 0) return block;  // its counts alone, as on a stream
    if (!has_deleted_rows(set)) {
        block.bytes.resize(set.storage.size());
        return set.storage.read(0, block.bytes) ? std::optional(std::move(block)) : std::nullopt;
    }
    std::vector<int32_t> rows = set.index.entries();
    std::ranges::sort(rows);
    for (const int32_t row : rows) {
        if (!set.storage.read(static_cast<size_t>(row) * set.reduce_size, set.scratch)) return std::nullopt;
        block.bytes += as_text(set.scratch);
    }
    return block;
}

bool rds_load_block(qp_rds& set, const rds_block& block) {
    empty_for_loading(set);
    // An empty block, like an empty set on a stream, empties the set and gives nothing to write.
    const bool stored =
        fit_layout(set, {block.bytes.size(), block.rows}) && (block.bytes.empty() || set.storage.write(0, block.bytes));
    return finish_loading(set, block.rows, stored);
}

void rds_send_block(const rds_block& block, ItemWriter& out) {
    write_counts(out, {block.bytes.size(), block.rows});
    for (size_t offset = 0; offset < block.bytes.size(); offset += kPieceSize) {
        out.bytes(std::string_view(block.bytes).substr(offset, kPieceSize));
    }
}

std::optional<rds_block> rds_receive_block(ItemReader& in, bool skip) {
    const size_t bytes = in.bu4();
    if (bytes == 0 || !in.ok()) return std::nullopt;
    const auto rows = static_cast<int32_t>(in.bu4());
    if (skip) {
        read_pieces(in, bytes, [](std::string_view) {});
        return std::nullopt;
    }
    rds_block block{rows, {}};
    read_pieces(in, bytes, [&](std::string_view piece) { block.bytes += piece; });
    return in.ok() ? std::optional(std::move(block)) : std::nullopt;
}

}  // namespace tarv
