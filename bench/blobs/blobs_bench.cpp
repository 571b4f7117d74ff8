// A BLOB written through the DB2 driver in pieces of 8,000 bytes, as the runtime sends them, beside the same bytes
// stored by one UPDATE straight through libpq. The cost of a piece must not grow with what is stored before it.

#include <benchmark/benchmark.h>

#include "driver/db2/db2_test.h"
#include "driver/framework/server/blob_requests.h"
#include "support/postgres/direct_connection.h"

namespace tarv::driver::test {
namespace {

// A size is seldom a whole number of pieces: 1 MiB takes 131 full ones and a last one of 576
// bytes.
constexpr size_t kPiece = 8'000;
constexpr size_t kMebibyte = 1 << 20;

/// The driver in this process, on a table of one row with a BLOB column.
class BlobTable : public Db2Test {
public:
    // The row must be committed here, since the benchmark through libpq updates it from another
    // connection, which cannot see uncommitted rows.
    BlobTable() {
        connect();
        dbs_table& table = create(describe("tcbch002", {kKey, {"data", QDM_BLOB, 49}}));
        dd_ = &table.dd;
        // The UUID bytes are overwritten in place with the ones that the later requests and the
        // bare UPDATE use to find this row.
        insert(table, row_of(table.dd, {1}).replace(table.dd.uuid->offset, kUuidSize, uuid_));
        end(D_COMMIT);
    }

    int32_t request(BlobAction action, std::string data = {}) const {
        ExeBlobRequest request{s_id, action, "tcbch002", "data", 100, 0};
        // The size is taken before the data is moved out, since a moved-from string no longer has
        // a dependable length.
        request.size = static_cast<int32_t>(data.size());
        request.uuid = uuid_;
        request.data = std::move(data);
        return call(request).retval;
    }

    int32_t size() const {
        ExeBlobRequest request{s_id, kBlobSize, "tcbch002", "data", 100, 0};
        request.uuid = uuid_;
        return call(request).size;
    }

    int32_t commit() const { return end(D_COMMIT); }

    /// The UPDATE that stores a whole value at once.
    std::string whole_update() const {
        return formatted("UPDATE %s SET %s = $1 WHERE %s = $2", dd_->phys_name.c_str(),
                         dbs_dd_find_column(*dd_, "data")->db_name.c_str(), dd_->uuid->db_name.c_str());
    }

    const std::string& uuid() const { return uuid_; }

    void TestBody() override {}

private:
    const dbs_dd* dd_ = nullptr;
    std::string uuid_ = std::string(kUuidSize, 'u');
};

// Made on first use and shared by both benchmarks, which therefore overwrite the same row.
BlobTable& blob_table() {
    static BlobTable table;
    return table;
}

std::string piece_bytes() {
    std::string piece(kPiece, '\0');
    // The cast keeps the low eight bits, giving 0, 16, 32, 49 and so on, with the pattern starting
    // again after 2,048 bytes.
    for (size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<char>(i * 131 >> 3);
    return piece;
}

void DriverAppendsPieces(benchmark::State& state) {
    const BlobTable& table = blob_table();
    const size_t size = static_cast<size_t>(state.range(0)) * kMebibyte;
    const std::string piece = piece_bytes();
    for (auto _ : state) {
        // Without clearing first, each iteration would append to the value left by the one before,
        // and the size check after the loop would fail.
        if (table.request(kBlobClear) != 0) return state.SkipWithError("the BLOB is not cleared");
        // The counter advances by a full piece even when the last one is shorter, which takes it
        // past the size and ends the loop.
        for (size_t written = 0; written < size; written += kPiece) {
            if (table.request(kBlobAppend, piece.substr(0, std::min(kPiece, size - written))) != 0)
                return state.SkipWithError("a piece is not appended");
        }
        if (table.commit() != 0) return state.SkipWithError("the pieces are not committed");
    }
    // Only the value left by the last iteration is checked. The comparison is sign-aware, so a
    // negative size cannot pass for a large unsigned one.
    if (std::cmp_not_equal(table.size(), size)) state.SkipWithError("the BLOB has not the size of its pieces");
    state.SetBytesProcessed(static_cast<int64_t>(size) * state.iterations());
}

void LibpqStoresTheWholeValue(benchmark::State& state) {
    const BlobTable& table = blob_table();
    const tarv::test::DirectConnection direct;
    const size_t size = static_cast<size_t>(state.range(0)) * kMebibyte;
    std::string value;
    for (const std::string piece = piece_bytes(); value.size() < size;) value += piece.substr(0, size - value.size());
    const std::string sql = table.whole_update();
    const char* values[] = {value.data(), table.uuid().data()};
    const int lengths[] = {static_cast<int>(value.size()), static_cast<int>(table.uuid().size())};
    // Both parameters go as binary, for which libpq uses the given lengths. As text the value
    // would end at its first zero byte, which is its very first byte.
    const int formats[] = {1, 1};
    for (auto _ : state) {
        direct.checked(PQexecParams(direct.link(), sql.c_str(), 2, nullptr, values, lengths, formats, 0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(size) * state.iterations());
}

// The argument is the size in MiB. If the cost of a piece stays level, the bytes per second at 16
// come close to those at 1.
BENCHMARK(DriverAppendsPieces)->Name("blob_append/tarv")->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(LibpqStoresTheWholeValue)->Name("blob_append/libpq")->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarv::driver::test
