// A BLOB written and read through the SQL Server driver in pieces of 8,000 bytes, as the runtime sends them, beside
// libpq running the statements that the driver's ODBC stand-in runs for the pieces. The cost of a piece must not grow
// with what is stored before it.

#include <benchmark/benchmark.h>

#include "driver/framework/server/blob_requests.h"
#include "driver/msql/msql_test.h"
#include "support/postgres/direct_connection.h"

namespace tarv::driver::test {
namespace {

constexpr size_t kPiece = 8'000;
constexpr size_t kMebibyte = 1 << 20;

/// The driver in this process, on a table of one row with a BLOB column.
class BlobTable : public MsqlTest {
public:
    // The table has to exist before dd_ can point into it, and the row has to carry the known uuid
    // before a request can address it.
    BlobTable() {
        connect();
        dbs_table& table = create(describe("tcbch002", {{"key", QDM_LONG}, {"data", QDM_BLOB, 49}}));
        dd_ = &table.dd;
        insert(table, row_of(table.dd, {1}).replace(table.dd.uuid->offset, kUuidSize, uuid_));
        // The libpq side reads this row over a connection of its own, which sees it only once it
        // is committed.
        end(D_COMMIT);
    }

    // For an append the size follows from the data and the argument `size` is ignored; the other
    // actions take it as given. The length is read before `data` is moved into the request.
    ExeBlobAnswer request(BlobAction action, std::string data = {}, int32_t offset = 0, int32_t size = 0) const {
        ExeBlobRequest request{s_id, action, "tcbch002", "data", 100, offset};
        request.size = action == kBlobAppend ? static_cast<int32_t>(data.size()) : size;
        request.uuid = uuid_;
        request.data = std::move(data);
        return AttachedDriver::call(request);
    }

    int32_t commit() const { return end(D_COMMIT); }

    /// The table as PostgreSQL names it, and its two columns.
    std::string table() const { return dd_->phys_name.substr(dd_->phys_name.find('.') + 1); }
    std::string column() const { return dbs_dd_find_column(*dd_, "data")->db_name.c_str(); }
    std::string key() const { return dd_->uuid->db_name.c_str(); }
    const std::string& uuid() const { return uuid_; }

    // GoogleTest leaves this pure virtual; the empty body lets the fixture be built as a plain
    // object.
    void TestBody() override {}

private:
    const dbs_dd* dd_ = nullptr;
    // Set before the constructor's body runs, so the insert there already finds the uuid filled.
    std::string uuid_ = std::string(kUuidSize, 'u');
};

// Built on first use and shared by all cases, so the BLOB that one case leaves is what the next
// one finds. The read cases need at least their own size stored, which the append cases registered
// ahead of them leave behind.
BlobTable& blob_table() {
    static BlobTable table;
    return table;
}

std::string piece_bytes() {
    std::string piece(kPiece, '\0');
    // The product is shifted and then cut to its low byte: i = 1, 2, 3 give 16, 32, 49.
    for (size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<char>(i * 131 >> 3);
    return piece;
}

size_t size_of(const benchmark::State& state) {
    return static_cast<size_t>(state.range(0)) * kMebibyte;
}

void DriverAppendsPieces(benchmark::State& state) {
    const BlobTable& table = blob_table();
    const size_t size = size_of(state);
    const std::string piece = piece_bytes();
    for (auto _ : state) {
        // The clear makes every iteration start from an empty BLOB; without it the size checked
        // after the loop would grow with the number of iterations.
        if (table.request(kBlobClear).retval != 0) return state.SkipWithError("the BLOB is not cleared");
        // The last piece is cut to what remains: 1 MiB takes 131 full pieces and one of 576 bytes.
        for (size_t written = 0; written < size; written += kPiece) {
            if (table.request(kBlobAppend, piece.substr(0, std::min(kPiece, size - written))).retval != 0)
                return state.SkipWithError("a piece is not appended");
        }
        if (table.commit() != 0) return state.SkipWithError("the pieces are not committed");
    }
    // Checked once, behind the timed loop. The comparison goes by value whatever the signs of the
    // two types, so a negative size cannot pass for a large one.
    if (std::cmp_not_equal(table.request(kBlobSize).size, size)) state.SkipWithError("the BLOB has another size");
    state.SetBytesProcessed(static_cast<int64_t>(size) * state.iterations());
}

void DriverReadsPieces(benchmark::State& state) {
    const BlobTable& table = blob_table();
    const size_t size = size_of(state);
    for (auto _ : state) {
        size_t read = 0;
        for (; read < size; read += kPiece) {
            // Offsets count from 1 here: the pieces start at 1, 8001, 16001 and so on.
            const ExeBlobAnswer answer =
                table.request(kBlobRead, {}, static_cast<int32_t>(read + 1), static_cast<int32_t>(kPiece));
            // An empty answer means that the BLOB ends before `size`, which would make the rate
            // count bytes that were not read.
            if (answer.retval != 0 || answer.size == 0) return state.SkipWithError("a piece is not read");
        }
        table.commit();
    }
    state.SetBytesProcessed(static_cast<int64_t>(size) * state.iterations());
}

/// The statements of the stand-in, prepared once, with the uuid and the values as binary parameters.
class DirectStatements {
public:
    explicit DirectStatements(const BlobTable& table) : table_(table) {
        // table() drops the schema from the name, so the search path must supply it. The quotes
        // keep the dot inside the one schema name.
        database_.execute("SET search_path = \"tarv.dbo\", msql");
        const std::string from = " FROM " + table.table() + " WHERE " + table.key() + " = $1";
        prepare("size", "SELECT msql.datalength(" + table.column() + ")" + from);
        prepare("read", "SELECT msql.substring(" + table.column() + ", $2, $3)" + from);
        prepare("clear", "UPDATE " + table.table() + " SET " + table.column() + " = msql.emptied(" + table.column() +
                             ") WHERE " + table.key() + " = $1");
        // The write is a function called from a SELECT, so the row lock that an UPDATE would take
        // by itself is asked for here.
        prepare("write", "SELECT msql.written(" + table.column() + ", $2, $3, $4)" + from + " FOR NO KEY UPDATE");
    }

    // Sends each value as a pointer and a length, in binary format (1), and asks for a binary
    // result too. Nothing is copied here, so the values must live until the call returns;
    // temporaries in the caller's braces do.
    void run(const char* name, std::initializer_list<std::string_view> values) const {
        std::vector<const char*> data;
        std::vector<int> lengths, formats;
        for (const std::string_view value : values) {
            data.push_back(value.data());
            lengths.push_back(static_cast<int>(value.size()));
            formats.push_back(1);
        }
        database_.checked(PQexecPrepared(database_.link(), name, static_cast<int>(data.size()), data.data(),
                                         lengths.data(), formats.data(), 1));
    }

    void execute(const char* sql) const { database_.execute(sql); }
    const std::string& uuid() const { return table_.uuid(); }

private:
    // No parameter types are given, so the server infers them from the statement. The width of
    // each binary integer has to match: 4 bytes for "read", 8 bytes for "write".
    void prepare(const char* name, const std::string& sql) const {
        database_.checked(PQprepare(database_.link(), name, sql.c_str(), 0, nullptr));
    }

    const BlobTable& table_;
    tarv::test::DirectConnection database_;
};

// PostgreSQL expects binary integers with the highest byte first: 8001 goes out as 00 00 1F 41.
std::string big_endian(int32_t value) {
    std::string bytes;
    ByteWriter(bytes).write<int32_t>(value);
    return bytes;
}

std::string big_endian64(int64_t value) {
    std::string bytes;
    ByteWriter(bytes).write<int64_t>(value);
    return bytes;
}

void LibpqAppendsPieces(benchmark::State& state) {
    const DirectStatements statements(blob_table());
    const size_t size = size_of(state);
    const std::string piece = piece_bytes();
    for (auto _ : state) {
        statements.execute("BEGIN");
        statements.run("clear", {statements.uuid()});
        for (size_t written = 0; written < size; written += kPiece) {
            const std::string_view chunk = std::string_view(piece).substr(0, std::min(kPiece, size - written));
            // Asked before every write although the result is not used here, so that a piece costs
            // both statements.
            statements.run("size", {statements.uuid()});
            // The offset counts from 0 here, unlike that of "read": the second piece is written at
            // 8000 and read at 8001.
            statements.run("write", {statements.uuid(), chunk, big_endian64(static_cast<int64_t>(written)),
                                     big_endian64(static_cast<int64_t>(chunk.size()))});
        }
        statements.execute("COMMIT");
    }
    state.SetBytesProcessed(static_cast<int64_t>(size) * state.iterations());
}

void LibpqReadsPieces(benchmark::State& state) {
    const DirectStatements statements(blob_table());
    const size_t size = size_of(state);
    for (auto _ : state) {
        statements.execute("BEGIN");
        for (size_t read = 0; read < size; read += kPiece) {
            statements.run("read", {statements.uuid(), big_endian(static_cast<int32_t>(read + 1)),
                                    big_endian(static_cast<int32_t>(kPiece))});
        }
        statements.execute("COMMIT");
    }
    state.SetBytesProcessed(static_cast<int64_t>(size) * state.iterations());
}

// The two sizes, 1 and 16 MiB, show whether the time for a byte stays level as the BLOB grows.
BENCHMARK(DriverAppendsPieces)->Name("msql_blob_append/tarv")->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(LibpqAppendsPieces)->Name("msql_blob_append/libpq")->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(DriverReadsPieces)->Name("msql_blob_read/tarv")->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(LibpqReadsPieces)->Name("msql_blob_read/libpq")->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarv::driver::test
