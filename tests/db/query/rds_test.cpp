/*
 * Exercises result data sets: rows put, sorted or grouped into a set, spilled from memory blocks
 * to an overflow file, and carried to another set as a block or over a stream. A row is passed as
 * flat bytes, while the state of each column, such as null, is set on the set's columns before the
 * put and read from them after a fetch. Readers rewind and then fetch until no row is left. The
 * tests also hold the set to its refusals: malformed packed rows, a full disk, offsets past the
 * end and rows that are too long.
 */
#include "db/query/rds.h"

#include <gmock/gmock.h>
#include <malloc.h>

#include <filesystem>
#include <limits>
#include <random>

#include "db/common/errors.h"
#include "db/query/rds_dump.h"
#include "db/query/rds_grouping.h"
#include "db/query/rds_packing.h"
#include "db/query/rds_sorted.h"
#include "db/query/rds_transfer.h"
#include "db/query/view_sets.h"
#include "db/query/wire_items.h"
#include "env/files/directories.h"
#include "env/streams/memory_stream.h"
#include "recorded_query.h"
#include "support/environment.h"
#include "support/limits.h"
#include "util/hex.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using enum RdsState;

// With the four bytes of the long before it, a row is 16 bytes.
constexpr rds_column kName{RdsType::kPackedText, 12};

// Lays out the two columns kRdsLongColumn and kName as one row: the number in four bytes, then the
// name padded to twelve. Sets with the long column alone are given the same row.
std::string row_of(int32_t number, std::string_view name = "") {
    std::string row(sizeof number, '\0');
    put_integer(QDM_LONG, row, number);
    return row + padded(name, kName.size);
}

/// Each row as "number name", with "-" for a column without value.
std::vector<std::string> rows_of(qp_rds& set) {
    std::vector<std::string> rows;
    // Rewinds the set first and leaves it at its end, so a test that looks at the current entry
    // has to do that before calling this.
    for (rds_rewind(set); rds_fetch_next(set) == QpResult::kYes;) {
        std::vector<std::string> fields;
        for (const rds_column& column : set.columns) {
            const qp_value value = rds_value_from_row(column, rds_current_row(set));
            // The state is the one that the last fetch left on the column; it is not part of the
            // row's bytes.
            fields.push_back(column.state != kValue ? "-"
                             : value.is_number()    ? formatted("%g", get_dbl_value(value).value)
                                                    : std::string(value.text));
        }
        // Padding of a name would otherwise end up in the expected texts; blanks inside the row
        // stay.
        rows.emplace_back(without_trailing_blanks(join(fields, " ")));
    }
    return rows;
}

class ResultSet : public testing::Test, public test::RecordedQuery {
protected:
    // Counts the files in the query's temporary directory whose names start with "qp", which is
    // how a spill shows from outside.
    size_t overflow_files() const {
        return static_cast<size_t>(
            std::ranges::count_if(std::filesystem::directory_iterator(*al_get_qrv_tmp()),
                                  [](const auto& file) { return file.path().filename().string().starts_with("qp"); }));
    }

    test::Environment environment_;
};

TEST(ResultSets, EachEnvironmentTakesTheLimitOfAFullSetFromItsOwnVariables) {
    // Static because the writer is a lambda that captures nothing; cleared for when the test is
    // repeated in one process.
    static std::string logged;
    logged.clear();
    qp_set_trace_writer([](std::string_view text) { logged += text; });
    // The variable is read once for each environment: after the change to 11 the limit stays 7 or
    // 9, and the next environment reads anew.
    for (const int32_t limit : {7, 9}) {
        const test::Environment environment;
        ::setenv("RDS_FULL", std::to_string(limit).c_str(), 1);
        EXPECT_EQ(rds_full_default(3), limit);
        ::setenv("RDS_FULL", "11", 1);
        EXPECT_EQ(rds_full_default(3), limit) << "kept while the process stays in its environment";
    }
    // With no value given here, the argument 3 is the limit, and it is logged like the others.
    const test::Environment without;
    EXPECT_EQ(rds_full_default(3), 3);
    qp_set_trace_writer(nullptr);
    EXPECT_EQ(logged, "RDS_FULL: 7\nRDS_FULL: 9\nRDS_FULL: 3\n") << "once for each environment, whatever the trace";
}

TEST_F(ResultSet, EveryFormGivesBackItsRowsAfterSpillingAndTravelling) {
    for (const uint32_t flags : {uint32_t{kRdsPacked}, uint32_t{kRdsPlain | kRdsStateBitmaps}}) {
        auto set = rds_open({kRdsLongColumn, kName}, flags);
        // A fixed seed, so both forms get the same 30000 rows.
        std::mt19937 random(1);
        std::vector<std::string> expected;
        for (int i = 0; i < 30000; ++i) {
            const auto number = static_cast<int32_t>(random() % 3);
            // Lengths of 0, 6 and 12 cover the empty name and one that fills its column; few
            // different values make repeated columns common, which matters to the packed form.
            const std::string name(random() % 3 * 6, 'x');
            const RdsState state = std::array{kValue, kValue, kNull, kClear, kUnref}[random() % 5];
            // The put takes the state from the column, so it has to be set before the row goes in.
            set->columns[1].state = state;
            ASSERT_TRUE(rds_put_row(*set, row_of(number, name)));
            expected.emplace_back(trim(std::to_string(number) + " " + (state == kValue ? name : "-")));
        }
        // The rows are too many for the memory blocks, and one file takes the whole excess.
        EXPECT_EQ(overflow_files(), 1);
        EXPECT_EQ(rows_of(*set), expected);

        // Received into memory only, and into a set that spills as well.
        for (const uint32_t kept : {uint32_t{kRdsInMemory}, uint32_t{0}}) {
            const StreamPtr stream = smemopen("w+");
            auto copy = rds_open({kRdsLongColumn, kName}, flags | kept);
            ASSERT_TRUE(rds_send(*set, *stream));
            sseek(*stream, 0, SEEK_SET);
            ASSERT_TRUE(rds_receive(*copy, *stream));
            EXPECT_EQ(rows_of(*copy), expected);
        }

        rds_clear_one(*set);
        EXPECT_EQ(overflow_files(), 0);
    }
}

// A row in packed form is its number, then for each column given its number, a code and the value.
// The first row takes 21 bytes. The second is the same and takes 7, without a value. The third
// repeats only the changed long and takes 11, and the fourth says just that the name is null.
TEST_F(ResultSet, APackedRowHoldsOnlyWhatChanged) {
    // Packed from whole rows, and a column at a time from values that lie elsewhere.
    auto set = rds_open({kRdsLongColumn, kName}, kRdsPacked);
    auto by_column = rds_open({kRdsLongColumn, kName}, kRdsPacked);
    const auto put = [&](const std::string& row, RdsState name_state) {
        // Both sets need the state: one reads it in rds_put_row, the other when its packer is
        // given the column.
        set->columns[1].state = by_column->columns[1].state = name_state;
        ASSERT_TRUE(rds_put_row(*set, row));
        RdsRowPacker packer(*by_column);
        // The texts are temporaries that die with their statement, so the packer has to take what
        // it needs before column returns; finish runs after both are gone.
        packer.column(0, std::string(row).substr(0, 4));
        packer.column(1, name_state == kValue ? std::string(row).substr(4) : std::string());
        ASSERT_TRUE(rds_put_packed_row(*by_column, packer.finish()));
    };
    for (const auto& row : {row_of(7, "ab  c"), row_of(7, "ab  c"), row_of(8, "ab  c")}) put(row, kValue);
    put(row_of(8), kNull);
    for (qp_rds* each : {set.get(), by_column.get()}) {
        EXPECT_EQ(hex_encode(rds_to_block(*each)->bytes),
                  "000000010001010000000700021100056162202063"
                  "00000002000130"
                  "0000000300011100000008"
                  "00000004000214");
    }
    qp_rds_process_rows(*set, false);
    // An unchanged column is traced as "-", which is not the same as NULL: row 2 has two unchanged
    // columns, row 4 an unchanged number and a null name.
    EXPECT_EQ(trace, "[1] 1:[lng]7  2:[vstr(5)]ab  c\n[2] 1:- 2:-\n[3] 1:[lng]8  2:-\n[4] 1:- 2:NULL\n");

    auto plain = rds_open({kRdsLongColumn}, kRdsPlain);
    EXPECT_FALSE(rds_put_packed_row(*plain, *hex_decode("00000001000130"))) << "a packed row fits only a packed set";
    EXPECT_EQ(plain->tot_entry, 0);
    EXPECT_THAT(trace, HasSubstr("Illegal condition at qp_rds"));
}

TEST_F(ResultSet, APackedSetThatIsResetPacksItsNextRowWhole) {
    // Its reader starts a new set, which has no row before it, however alike the rows on both sides are.
    auto set = rds_open({kRdsLongColumn, kName}, kRdsPacked);
    for (int round = 0; round < 2; ++round) {
        // The reset has to forget the last row as well as the count. Otherwise row 1 of the second
        // round would be packed as "unchanged" against a row its reader no longer has.
        rds_reset(*set);
        for (int copy = 0; copy < 2; ++copy) ASSERT_TRUE(rds_put_row(*set, row_of(7, "ab  c")));
        EXPECT_EQ(hex_encode(rds_to_block(*set)->bytes),
                  "000000010001010000000700021100056162202063"
                  "00000002000130")
            << "round " << round;
    }
}

TEST_F(ResultSet, RowsFromOutsideThatDoNotFitAreRefused) {
    auto set = rds_open({kRdsLongColumn, kName}, kRdsPacked);
    // In turn: column 3 of a set with two, a text of 32 bytes with three present, a long cut to
    // three bytes, an unknown code, an end after a column number, half a length, and column 0.
    for (const char* row : {"00000001000311000000", "000000010002110020616161", "00000001000101000000",
                            "00000001000177", "00000001000101000000070002", "0000000100021100", "00000001000011"}) {
        // Loading a packed block does not look into its rows, so the damage shows at the fetch.
        ASSERT_TRUE(rds_load_block(*set, {1, *hex_decode(row)}));
        EXPECT_EQ(rds_fetch_next(*set), QpResult::kError) << row;
    }
    // Rows counted beyond the bytes: the first is read, the next is malformed, as a row cut short is.
    ASSERT_TRUE(rds_load_block(*set, {2, *hex_decode("000000010001010000000700021100056162202063")}));
    EXPECT_EQ(rds_fetch_next(*set), QpResult::kYes);
    // The refused rows above left their own messages and number.
    errors.clear();
    error_number = 0;
    EXPECT_EQ(rds_fetch_next(*set), QpResult::kError);
    EXPECT_THAT(errors, ElementsAre("Row 2 of a result data set is malformed"));
    EXPECT_EQ(error_number, E_QDM_SQL);

    // The same where the bytes end in the overflow file; a stored row read at that end is refused with the
    // assertion alone, as one of no bytes is.
    for (const uint32_t flags : {uint32_t{kRdsPacked}, uint32_t{kRdsPlain | kRdsStateBitmaps}}) {
        auto spilled = rds_open({kRdsLongColumn, kName}, flags);
        // At 16 bytes a row this is 320000 bytes in the plain form, enough to spill, which the
        // test asserts rather than assumes.
        constexpr int32_t kRows = 20000;
        for (int32_t i = 0; i < kRows; ++i) ASSERT_TRUE(rds_put_row(*spilled, row_of(i, "name")));
        ASSERT_TRUE(spilled->storage.has_spilled());
        errors.clear();
        error_number = 0;
        trace.clear();
        if (flags & kRdsPacked) {
            auto block = *rds_to_block(*spilled);
            // Claims one row more than the bytes hold, so the reader meets the end of the file
            // when it looks for row 20001.
            ++block.rows;
            auto copy = rds_open({kRdsLongColumn, kName}, flags);
            ASSERT_TRUE(rds_load_block(*copy, block));
            ASSERT_TRUE(copy->storage.has_spilled());
            ASSERT_TRUE(rds_skip(*copy, kRows));
            EXPECT_EQ(rds_fetch_next(*copy), QpResult::kError);
            EXPECT_THAT(errors, ElementsAre(formatted("Row %d of a result data set is malformed", kRows + 1)));
            EXPECT_EQ(error_number, E_QDM_SQL);
        } else {
            // Rows are counted from 0 here, so kRows is the first index past the last row.
            EXPECT_FALSE(rds_read_row(*spilled, kRows));
            EXPECT_THAT(errors, ElementsAre());
        }
        EXPECT_THAT(trace, HasSubstr("Illegal condition at qp_rds:")) << flags;
    }

    auto plain = rds_open({kRdsLongColumn}, kRdsPlain);
    // A thousand rows of four bytes would be 4000 bytes, not 8; a negative count is refused as
    // well, and neither attempt leaves rows behind.
    EXPECT_FALSE(rds_load_block(*plain, {1000, "12345678"}));
    EXPECT_FALSE(rds_load_block(*plain, {-1, "1234"}));
    EXPECT_EQ(plain->tot_entry, 0);
}

// What an empty set sends is four zero bytes with nothing after them. The receiving set starts
// with a row in it, so the test shows that taking nothing empties the set rather than leaving it
// alone.
TEST_F(ResultSet, AnEmptySetTravelsAsItsCountAloneAndEmptiesTheSetThatTakesIt) {
    for (const uint32_t flags : {uint32_t{kRdsPacked}, uint32_t{kRdsPlain}, uint32_t{kRdsSorted}}) {
        auto empty = rds_open({kRdsLongColumn, kName}, flags);
        const auto filled = [&] {
            auto set = rds_open({kRdsLongColumn, kName}, flags);
            // A sorted set takes rows through an insert, the other forms through a put.
            EXPECT_TRUE(set->is_sorted() ? rds_insert_sorted(*set, row_of(1)) : rds_put_row(*set, row_of(1)));
            return set;
        };
        const StreamPtr stream = smemopen("w+");
        ASSERT_TRUE(rds_send(*empty, *stream));
        EXPECT_EQ(hex_encode(*smem_contents(*stream)), "00000000");
        sseek(*stream, 0, SEEK_SET);
        auto received = filled();
        ASSERT_TRUE(rds_receive(*received, *stream));
        EXPECT_THAT(rows_of(*received), ElementsAre());

        const auto block = rds_to_block(*empty);
        ASSERT_TRUE(block);
        EXPECT_EQ(block->rows, 0);
        auto loaded = filled();
        ASSERT_TRUE(rds_load_block(*loaded, *block)) << flags;
        EXPECT_THAT(rows_of(*loaded), ElementsAre());
    }
    // Has to come before the storage checks below, which cause that very line on purpose.
    EXPECT_THAT(trace, testing::Not(HasSubstr("Illegal condition"))) << "nothing is written for an empty set";

    // A write of nothing is its caller's fault, also at the end.
    RdsStorage storage;
    // Refused at offset 0 of an empty storage and again at its end, 2, and the size stays as it
    // was.
    EXPECT_FALSE(storage.write(0, ConstRow()));
    ASSERT_TRUE(storage.write(0, std::string("ab")));
    EXPECT_FALSE(storage.write(2, ConstRow()));
    EXPECT_EQ(storage.size(), 2);
    EXPECT_THAT(trace, HasSubstr("Illegal condition at qp_rds:"));
    EXPECT_THAT(errors, ElementsAre());
}

TEST_F(ResultSet, ReceivedRowsThatDoNotFitAreReadOverAndTheStreamStaysInStep) {
    const StreamPtr stream = smemopen("w+");
    // Three bytes cannot be one packed row; what follows them is read after the refusal.
    sputs(*hex_decode("00000003"
                      "00000001"
                      "616263"
                      "7A"),
          *stream);
    sseek(*stream, 0, SEEK_SET);
    auto set = rds_open({kRdsLongColumn, kName}, kRdsPacked);
    // The byte count 3 leads, so the receiver knows how much to read over even though it refuses
    // the row; a reader that stopped early would take "a" for the next item instead of "z".
    EXPECT_FALSE(rds_receive(*set, *stream));
    EXPECT_EQ(set->tot_entry, 0);
    EXPECT_EQ(sgetc(*stream), 'z');
}

// Receiving or loading replaces the rows but leaves the read position where it was. Here two old
// rows have been fetched, and cur_entry and total_used keep those values until the caller rewinds.
TEST_F(ResultSet, ReceivedRowsAreReadFromTheStartOnceTheCallerRewinds) {
    for (const uint32_t flags : {uint32_t{kRdsPacked}, uint32_t{kRdsPlain}, uint32_t{kRdsSorted}}) {
        auto sent = rds_open({kRdsLongColumn, kName}, flags);
        for (const int32_t number : {4, 5, 6, 7}) {
            ASSERT_TRUE(sent->is_sorted() ? rds_insert_sorted(*sent, row_of(number, "new"))
                                          : rds_put_row(*sent, row_of(number, "new")));
        }
        const auto read_part_way = [&] {
            auto set = rds_open({kRdsLongColumn, kName}, flags);
            for (const int32_t number : {1, 2, 3}) {
                EXPECT_TRUE(set->is_sorted() ? rds_insert_sorted(*set, row_of(number, "old"))
                                             : rds_put_row(*set, row_of(number, "old")));
            }
            rds_rewind(*set);
            EXPECT_EQ(rds_fetch_next(*set), QpResult::kYes);
            EXPECT_EQ(rds_fetch_next(*set), QpResult::kYes);
            return set;
        };
        const StreamPtr stream = smemopen("w+");
        ASSERT_TRUE(rds_send(*sent, *stream));
        sseek(*stream, 0, SEEK_SET);
        auto received = read_part_way();
        // Taken before the receive, and compared before rows_of, which rewinds and would change
        // them.
        const int32_t entry = received->cur_entry;
        const size_t used = received->total_used;
        ASSERT_TRUE(rds_receive(*received, *stream));
        auto loaded = read_part_way();
        ASSERT_TRUE(rds_load_block(*loaded, *rds_to_block(*sent)));
        for (qp_rds* set : {received.get(), loaded.get()}) {
            EXPECT_EQ(set->cur_entry, entry) << flags;
            EXPECT_EQ(set->total_used, used) << flags;
            EXPECT_EQ(set->tot_entry, 4) << flags;
            EXPECT_THAT(rows_of(*set), ElementsAre("4 new", "5 new", "6 new", "7 new")) << flags;
        }
    }
}

// The pieces are those that the sender writes, also where one of them crosses the end of a block of the storage or
// the end of the storage in memory.
TEST_F(ResultSet, ReceivedBytesAreReadAndTracedInThePiecesThatWereSent) {
    // Together with the long this makes rows of exactly 1000 bytes, so the totals are easy to
    // follow.
    constexpr rds_column kWide{RdsType::kRaw, 996};
    // Collects the lengths from the wire trace, where "(m" opens a piece sent and "(M" a piece
    // received.
    const auto pieces = [](std::string_view text, char mark) {
        std::vector<int> lengths;
        const std::string opening = std::string("(") + mark;
        for (size_t at = text.find(opening); at != std::string::npos; at = text.find(opening, at + 1)) {
            lengths.push_back(std::stoi(std::string(text.substr(at + 2))));
        }
        return lengths;
    };
    // Twenty rows are 20000 bytes and stay in memory; 140 rows are 140000 bytes and spill.
    for (const int32_t rows : {20, 140}) {
        auto sent = rds_open({kRdsLongColumn, kWide}, kRdsPlain);
        std::vector<std::string> expected;
        for (int32_t number = 0; number < rows; ++number) {
            const std::string row =
                row_of(number).substr(0, 4) + std::string(kWide.size, static_cast<char>('a' + number % 26));
            ASSERT_TRUE(rds_put_row(*sent, row));
            expected.push_back(row);
        }
        const StreamPtr stream = smemopen("w+");
        TT_SQL_TRACE = kQpTraceWire;
        trace.clear();
        ASSERT_TRUE(rds_send(*sent, *stream));
        const std::vector<int> written = pieces(trace, 'm');
        sseek(*stream, 0, SEEK_SET);
        trace.clear();
        auto received = rds_open({kRdsLongColumn, kWide}, kRdsPlain);
        const bool taken = rds_receive(*received, *stream);
        // Switched off before the assertion, which would leave the test on failure with the flag
        // still on.
        TT_SQL_TRACE = 0;
        ASSERT_TRUE(taken) << rows;
        EXPECT_EQ(pieces(trace, 'M'), written) << rows;
        // Pieces hold up to 3096 bytes and the division rounds up: 20000 bytes make 7 pieces and
        // 140000 make 46.
        EXPECT_EQ(written.size(), (static_cast<size_t>(rows) * 1000 + 3095) / 3096) << rows;
        EXPECT_EQ(received->storage.has_spilled(), rows == 140);
        std::vector<std::string> got;
        for (rds_rewind(*received); rds_fetch_next(*received) == QpResult::kYes;) {
            got.emplace_back(as_text(rds_current_row(*received)));
        }
        EXPECT_EQ(got, expected) << rows;
        EXPECT_EQ(sgetc(*stream), EOF);

        // Where the storage cannot take a piece, the rest is read over.
        if (rows != 140) continue;
        const std::filesystem::path tmp = *al_get_qrv_tmp();
        // With its directory moved away the overflow file cannot be opened, so the receive fails
        // once the memory blocks are full.
        std::filesystem::rename(tmp, tmp.string() + ".gone");
        sseek(*stream, 0, SEEK_SET);
        auto without_overflow = rds_open({kRdsLongColumn, kWide}, kRdsPlain);
        const bool refused = !rds_receive(*without_overflow, *stream);
        // Moved back before the checks, since the directory belongs to the environment and is
        // needed afterwards.
        std::filesystem::rename(tmp.string() + ".gone", tmp);
        EXPECT_TRUE(refused);
        EXPECT_EQ(without_overflow->tot_entry, 0);
        EXPECT_EQ(sgetc(*stream), EOF) << "every byte read";
        EXPECT_THAT(errors, testing::Contains(HasSubstr("Can't open")));
    }
}

TEST_F(ResultSet, ABlockOfNoBytesOrOneSkippedIsNoneAndWhatFollowsIsReadRight) {
    auto set = rds_open({kRdsLongColumn, kName}, kRdsPacked);
    for (const int32_t number : {1, 2}) ASSERT_TRUE(rds_put_row(*set, row_of(number, "name")));
    const rds_block block = *rds_to_block(*set);
    ItemWriter out;
    // A block of no bytes is its zero length alone. Two of them are followed by two copies of the
    // real block, one to skip and one to read, and a marker that shows the reader stopped at the
    // right byte.
    out.bu4(0);
    out.bu4(0);
    rds_send_block(block, out);
    rds_send_block(block, out);
    out.bu1('z');
    const StreamPtr stream = smemopen("w+");
    ASSERT_TRUE(out.send(*stream));
    sseek(*stream, 0, SEEK_SET);

    ItemReader in(*stream);
    EXPECT_EQ(rds_receive_block(in), std::nullopt) << "no bytes, and no row count read behind them";
    EXPECT_EQ(rds_receive_block(in, true), std::nullopt) << "no bytes to skip";
    EXPECT_EQ(rds_receive_block(in, true), std::nullopt) << "skipped";
    EXPECT_EQ(rds_receive_block(in), block);
    EXPECT_EQ(in.bu1(), 'z');
    EXPECT_TRUE(in.ok());
    // An empty result means three things here: no bytes, skipped, or the stream has ended. Only
    // ok() tells the last from the others.
    EXPECT_EQ(rds_receive_block(in), std::nullopt);
    EXPECT_FALSE(in.ok()) << "the end of the stream, which is no block of no bytes";
}

// With 7000 rows of 3004 bytes there are about 21 MB to sort. Keys come from 3000 values, so equal
// keys are certain, and the order among them has to hold across runs.
TEST_F(ResultSet, SortsMoreRowsThanItsCacheHolds) {
    constexpr rds_column kWide{RdsType::kRaw, 3000};
    auto set = rds_open({kRdsLongColumn, kWide}, kRdsSorted);
    // Sorts on the first column, descending because of the minus sign.
    set->sort_keys = {-1};
    std::mt19937 random(2);
    // Rows with equal keys come newest first, also when they were sorted in different runs.
    std::vector<std::pair<int32_t, int32_t>> rows(7000);
    for (int32_t added = 0; auto& [key, number] : rows) {
        key = static_cast<int32_t>(random() % 3000);
        number = added++;
        // The wide column starts with the row's running number, which shows the order among equal
        // keys, and is filled with the key's low byte, which shows that long rows were not mixed
        // up.
        const std::string wide = row_of(number).substr(0, 4) + std::string(kWide.size - 4, static_cast<char>(key));
        ASSERT_TRUE(rds_insert_sorted(*set, row_of(key).substr(0, 4) + wide));
    }
    // Descending by key and then by number, which puts the newest of equal keys first, as the set
    // is expected to do.
    std::ranges::sort(rows, std::greater());
    rds_rewind(*set);
    for (const auto& [key, number] : rows) {
        ASSERT_EQ(rds_fetch_next(*set), QpResult::kYes);
        const ConstRow row = rds_current_row(*set);
        ASSERT_EQ(rds_get_long(set->columns[0], row), key);
        ASSERT_EQ(get_integer(QDM_LONG, row.subspan(4)), number);
        ASSERT_EQ(row.back(), static_cast<char>(key));
    }
    EXPECT_TRUE(rds_at_end(*set));
}

TEST_F(ResultSet, AFullDiskFailsThePutAndKeepsTheRowsBefore) {
    // Limits any file this process writes to 20000 bytes, and holds until the end of the test.
    const test::ScopedLimit small_files(RLIMIT_FSIZE, 20000);
    auto set = rds_open({kRdsLongColumn, kName}, kRdsPlain);
    int32_t stored = 0;
    while (stored < 100000 && rds_put_row(*set, row_of(stored))) ++stored;
    // The loop has to end with a failed put and not at 100000 rows; the one message with EFBIG
    // shows that it did.
    EXPECT_THAT(errors, ElementsAre(formatted("swrite error %d", EFBIG)));
    EXPECT_EQ(error_number, 0) << "a failed write sets no number of its own";
    const auto rows = rows_of(*set);
    ASSERT_EQ(rows.size(), stored);
    EXPECT_EQ(rows.back(), std::to_string(stored - 1));

    // The stored size counts no byte of the failed row, so that the set still travels as the rows it holds.
    EXPECT_EQ(set->storage.size(), static_cast<size_t>(stored) * set->reduce_size);
    const StreamPtr stream = smemopen("w+");
    ASSERT_TRUE(rds_send(*set, *stream));
    sseek(*stream, 0, SEEK_SET);
    // Kept in memory because the file limit still applies, and a copy that spilled would meet it
    // as well.
    auto copy = rds_open({kRdsLongColumn, kName}, kRdsPlain | kRdsInMemory);
    ASSERT_TRUE(rds_receive(*copy, *stream));
    EXPECT_EQ(rows_of(*copy), rows);
}

TEST_F(ResultSet, APackedRowAfterAFailedPutIsPackedWhole) {
    // Its reader never sees the row that failed, so the next row cannot be packed against that one.
    auto set = rds_open({kRdsLongColumn, kName}, kRdsPacked);
    int32_t stored = 0;
    {
        const test::ScopedLimit small_files(RLIMIT_FSIZE, 20000);
        while (stored < 100000 && rds_put_row(*set, row_of(stored, std::to_string(stored)))) ++stored;
    }
    ASSERT_LT(stored, 100000);
    // Puts the very row that failed. If the failed attempt had been remembered as the row before,
    // this one would be packed as unchanged, and a reader would see the values of row stored - 1
    // in its place.
    ASSERT_TRUE(rds_put_row(*set, row_of(stored, std::to_string(stored))));
    const auto rows = rows_of(*set);
    ASSERT_EQ(rows.size(), static_cast<size_t>(stored) + 1);
    EXPECT_EQ(rows[static_cast<size_t>(stored) - 1], formatted("%d %d", stored - 1, stored - 1));
    EXPECT_EQ(rows.back(), formatted("%d %d", stored, stored));
}

// Of the six rows two are dropped as repeats: the second value 3, and the second null, whose key
// bytes 9 and 3 do not count since neither is a value. Rows without a value follow the others,
// unref before null.
TEST_F(ResultSet, ValuesSortBeforeAbsentOnesAndDistinctTellsThemApart) {
    auto set = rds_open({kRdsLongColumn, kName}, kRdsSorted | kRdsStateBitmaps);
    set->sort_keys = {1};
    for (const auto& [key, state, name] : {std::tuple{5, kValue, "a"},
                                           {3, kNull, "null"},
                                           {3, kValue, "b"},
                                           {3, kValue, "again"},
                                           {9, kNull, "again"},
                                           {1, kUnref, "unref"}}) {
        set->columns[0].state = state;
        // A row dropped as a repeat still counts as success.
        ASSERT_TRUE(rds_insert_distinct(*set, row_of(key, name)));
    }
    // The loop ended with kUnref on this column, which would otherwise apply to the next row as
    // well. The plain sorted insert then keeps the repeat and puts it before the older 3.
    set->columns[0].state = kValue;
    ASSERT_TRUE(rds_insert_sorted(*set, row_of(3, "newer")));
    EXPECT_THAT(rows_of(*set), ElementsAre("3 newer", "3 b", "5 a", "- unref", "- null"));
}

TEST_F(ResultSet, AColumnOutsideTheSetIsReportedAndHasNoStateNorPlace) {
    const std::vector<rds_column> columns(3, kRdsLongColumn);
    // Two bits for each column, lowest first: 0C is 1100 in binary, so column 0 has code 0 and
    // column 1 has code 3.
    const std::string bitmap = *hex_decode("0C");  // the second column null
    for (const auto& [column, code] : {std::pair{0, 0}, {1, 3}, {-1, -1}, {2, -1}}) {
        EXPECT_EQ(rds_column_state(bitmap, column, 2), code) << column;
    }
    // The three columns are equal in content, so the index comes from where the column lies, not
    // from what it holds. One that lies outside the given span has none, even if an equal one is
    // inside.
    EXPECT_EQ(rds_column_index(std::span(columns).first(2), columns[1]), 1);
    EXPECT_EQ(rds_column_index(std::span(columns).first(2), columns[2]), -1);
    EXPECT_EQ(rds_column_index(std::span(columns).subspan(1), columns[0]), -1);

    // A key beyond the columns compares as equal, and nothing past them is read.
    auto set = rds_open({kRdsLongColumn}, kRdsSorted | kRdsStateBitmaps);
    // The set has one column and the key names a second. Nothing is left to tell the rows apart,
    // so the row with 2 is taken for a repeat of the row with 1.
    set->sort_keys = {2};
    for (const int32_t key : {1, 2}) ASSERT_TRUE(rds_insert_distinct(*set, row_of(key)));
    EXPECT_THAT(rows_of(*set), ElementsAre("1"));
    EXPECT_THAT(errors, ElementsAre("RdsId out of range: -1 (nr_cols 2)\n", "RdsId out of range: 2 (nr_cols 2)\n",
                                    "RdsId out of range: 2 (nr_cols 2)\n", "RdsId out of range: -1 (nr_cols 2)\n",
                                    "RdsId out of range: 1 (nr_cols 1)\n", "RdsId out of range: 1 (nr_cols 1)\n"));

    // The key's states have no row's to be compared with: the column counts as equal, and the caller is at fault.
    trace.clear();
    const std::string key_bitmap(1, '\0');
    EXPECT_EQ(rds_compare_rows(*set, {1}, row_of(1), row_of(2), key_bitmap, {}), 0);
    EXPECT_THAT(trace, HasSubstr("Illegal condition at qp_rds:"));
}

// After the deletion the number of rows is smaller than the number of places used, so a new row
// placed by the count, at 2, would land on the row with 3.
TEST_F(ResultSet, AnInsertAfterADeletionOverwritesNoRow) {
    auto set = rds_open({kRdsLongColumn}, kRdsSorted);
    for (const int32_t key : {1, 2, 3}) ASSERT_TRUE(rds_insert_sorted(*set, row_of(key)));
    rds_delete_entry(*set, 0);
    ASSERT_TRUE(rds_insert_sorted(*set, row_of(4)));
    EXPECT_THAT(rows_of(*set), ElementsAre("2", "3", "4"));
    // The block holds the three live rows in sorted order, twelve bytes, without the deleted one.
    EXPECT_EQ(hex_encode(rds_to_block(*set)->bytes), "000000020000000300000004");
    // Index 3 would be the place after the last row; 4 would leave a gap.
    EXPECT_FALSE(rds_insert_at(*set, row_of(9), 4));
    EXPECT_THAT(errors, ElementsAre("InsIdx too large (rds->tot_entry 3 ins_idx 4)\n"));
}

// Rows are folded on the first column as they come in. Group 2 gets the names "c" and "b", with
// "c" as the maximum; its unref row adds neither "zz" nor 99 but is counted. So the count is 3,
// the sum 10, and the average 10 / 3 cut to 3.
TEST_F(ResultSet, GroupsAreFoldedAveragedAndSorted) {
    using enum QpFunction;
    const QueryOutput outputs[] = {{kNone, kRdsLongColumn},
                                   {kMax, kName},
                                   {kCount, kRdsLongColumn},
                                   {kAvgLong, kRdsLongColumn},
                                   {kSumDouble, kRdsDoubleColumn}};
    auto set = rds_open_query_output(outputs, kRdsSorted | kRdsStateBitmaps, true, {-3});
    for (const auto& [key, name, amount, state] :
         {std::tuple{2, "zz", 99, kUnref}, {1, "x", 7, kValue}, {2, "c", 4, kValue}, {2, "b", 6, kValue}}) {
        std::string row = padded(row_of(key, name), set->row_size);
        for (const int column : {3, 4}) rds_put_long(set->columns[column], row, amount);
        // The states are set again for each row, since the unref row comes first and would pass
        // its state on. The count column is left out, so it counts that row too.
        for (const int column : {1, 3, 4}) set->columns[column].state = state;
        ASSERT_TRUE(rds_insert_index(*set, row));
    }
    std::string row(set->row_size, '\0');
    for (rds_rewind(*set); rds_fetch_next(*set, row) == QpResult::kYes;) {
        // Divides column 3, which is to become the average, by the count in column 2, and writes
        // the row back into the set.
        ASSERT_TRUE(qp_rds_finish_avg(*set, std::array<uint16_t, 1>{3}, 2, row) && rds_rewrite_current(*set, row));
    }
    // Sorts by the third column, the count, descending. It has to come last, because counts keep
    // changing while rows are added.
    ASSERT_TRUE(rds_sort_index(*set));
    EXPECT_THAT(rows_of(*set), ElementsAre("2 c            3 3 10", "1 x            1 7 7"));
}

TEST_F(ResultSet, ReferenceCountersGatherTheirActions) {
    using enum RefcountAction;
    auto set = rds_open({kRdsLongColumn, kRdsLongColumn, kRdsLongColumn}, kRdsSorted);
    // Groups on the first column. The two counters follow it, and each insert passes an action for
    // either one.
    set->group = {{1}, {{1, RdsGroupFunction::kRefcntDown}, {2, RdsGroupFunction::kRefcntUp}}};
    const std::string row = *hex_decode("000000050000000300000003");
    for (const auto& [actions, expected] : {std::pair{RefcountActions{kIncrement, kReset}, "5 6 7"},
                                            {{kDecrement, kNone}, "5 4 7"},
                                            {{kReset, kIncrement}, "5 1 9"}}) {
        ASSERT_TRUE(rds_insert_index(*set, row, actions));
        EXPECT_THAT(rows_of(*set), ElementsAre(expected));
    }
}

TEST(ResultSetStorage, BlocksGivenBackStayForTheNextSet) {
    // More blocks than a set holds in memory, many times over; the bytes to write are allocated first.
    constexpr size_t kBlocks = 40 * RdsStorage::kMemoryBlocks;
    const std::vector<char> bytes(kBlocks * RdsStorage::kBlockSize, 'x');
    // Bytes that malloc counts as allocated. Blocks kept for reuse are still among them, whereas
    // freed ones would not be.
    const auto in_use = [] { return static_cast<int64_t>(mallinfo2().uordblks); };
    for (int round = 0; round < 2; ++round) {
        RdsStorage storage(false);
        ASSERT_TRUE(storage.write(0, bytes));
        const int64_t held = in_use();
        // The drop must be smaller than one block although 40 times kMemoryBlocks were written, so
        // the blocks were kept and not freed.
        storage.release();
        // The table of the set's blocks is freed, the blocks are not.
        EXPECT_LT(held - in_use(), int64_t{RdsStorage::kBlockSize}) << "round " << round;
    }
}

TEST_F(ResultSet, StorageGivesBackWhatWasWrittenWithinABlockAndAcrossBlocks) {
    // A model of the bytes beside the storage: appends and overwrites of every size, some within a block and some
    // across two, as far as the overflow file; views of what was written, cut where it ends, and refusals of what
    // lies beyond.
    RdsStorage storage;
    std::string model;
    std::mt19937 random(7);
    // Two blocks past what memory holds, so the last writes and views cross into the overflow
    // file.
    constexpr size_t kEnd = (RdsStorage::kMemoryBlocks + 2) * RdsStorage::kBlockSize;
    while (model.size() < kEnd) {
        const size_t size = 1 + (random() % 3 == 0 ? random() % 300 : random() % 40);
        // One write in four lands anywhere up to the end, the end included; the others append. An
        // offset is never past the end, since the storage would refuse the gap.
        const size_t offset = random() % 4 == 0 ? random() % (model.size() + 1) : model.size();
        const std::string bytes(size, static_cast<char>('a' + random() % 26));
        ASSERT_TRUE(storage.write(offset, bytes));
        // Replaces no more than the model has left, so a write that starts inside and runs over
        // the end makes the model longer.
        model.replace(offset, std::min(size, model.size() - offset), bytes);
        ASSERT_EQ(storage.size(), model.size());

        // Half of the views start within the last 50 bytes, where a buffer of up to 200 often
        // reaches past the end and the view has to be cut.
        const size_t from = random() % 2 == 0 ? random() % model.size()
                                              : model.size() - 1 - random() % std::min<size_t>(50, model.size());
        std::string buffer(1 + random() % 200, '\0');
        const auto viewed = storage.view(from, buffer);
        ASSERT_TRUE(viewed);
        ASSERT_EQ(as_text(*viewed), model.substr(from, buffer.size())) << "at " << from;
    }
    EXPECT_TRUE(storage.has_spilled());
    std::string beyond(2, '\0');
    EXPECT_EQ(as_text(*storage.view(model.size() - 1, beyond)), model.substr(model.size() - 1));
    EXPECT_FALSE(storage.view(model.size() + 1, beyond));
    EXPECT_FALSE(storage.write(model.size() + 1, beyond));
    EXPECT_EQ(storage.size(), model.size());
}

TEST_F(ResultSet, StorageRefusesBytesBeyondItsEndAlsoWhereTheirEndPassesTheLargestOffset) {
    RdsStorage storage;
    ASSERT_TRUE(storage.write(0, std::string(100, 'a')));
    // Leaves ten times "a"; with "bc" behind them the size is 12, the total that the messages
    // give.
    storage.truncate(10);
    ASSERT_TRUE(storage.write(10, std::string("bc")));
    std::string buffer(3, '\0');
    // Three bytes from here would end at 1 after the sum wraps round, so a check of offset plus
    // length against the size would let them through.
    const size_t last = std::numeric_limits<size_t>::max() - 1;
    for (const size_t offset : {size_t{13}, last}) {
        EXPECT_FALSE(storage.view(offset, buffer)) << offset;
        EXPECT_FALSE(storage.read(offset, buffer)) << offset;
    }
    // Offset 12 would append; 13 would leave a byte that nobody wrote.
    EXPECT_FALSE(storage.write(13, buffer));
    EXPECT_FALSE(storage.has_spilled());
    EXPECT_EQ(as_text(*storage.view(9, buffer)), "abc");
    EXPECT_EQ(as_text(*storage.view(10, buffer)), "bc") << "a view is cut where the bytes end";
    EXPECT_FALSE(storage.read(10, buffer)) << "a read fills all its bytes or none";
    EXPECT_THAT(errors, ElementsAre("R: Part of overflow skipped (tot 12 offset 13)\n",
                                    "R: Part of overflow skipped (tot 12 offset 13)\n",
                                    formatted("R: Part of overflow skipped (tot 12 offset %zu)\n", last),
                                    formatted("R: Part of overflow skipped (tot 12 offset %zu)\n", last),
                                    "W: Part of overflow skipped (tot 12 offset 13)\n",
                                    "R: Part of overflow skipped (tot 12 offset 10)\n"));
    // Nothing to give, at the end or from an empty buffer, is its caller's fault and is refused without a message.
    errors.clear();
    // Offset 0 is tried with an empty buffer and offset 12, the end, with a buffer of three bytes;
    // the reads get an empty one at both.
    for (const size_t offset : {size_t{0}, size_t{12}}) {
        EXPECT_FALSE(storage.view(offset, Row(buffer).first(offset == 0 ? 0 : 3))) << offset;
        EXPECT_FALSE(storage.read(offset, Row())) << offset;
    }
    EXPECT_FALSE(storage.read(12, buffer));
    EXPECT_THAT(errors, ElementsAre());
    constexpr std::string_view kAssertion = "Illegal condition at qp_rds:";
    size_t assertions = 0;
    for (size_t at = trace.find(kAssertion); at != std::string::npos; at = trace.find(kAssertion, at + 1)) ++assertions;
    // Six refusals with a message and five without one, each with its own line in the trace.
    EXPECT_EQ(assertions, 11) << trace;
}

// The nine bytes that packing adds to a text are those of the row number (4), the column number
// (2), the code (1) and the length (2). A text that fits the row limit plain may therefore be too
// long for a packed set.
TEST_F(ResultSet, KeepsToItsLimits) {
    EXPECT_TRUE(rds_open_single(RdsType::kText, kRdsMaxRowSize, kRdsPlain));
    EXPECT_FALSE(rds_open_single(RdsType::kText, kRdsMaxRowSize + 1, kRdsPlain));
    // The bitmap of states needs room as well, so a column that fills the row on its own no longer
    // fits.
    EXPECT_FALSE(rds_open({rds_column{RdsType::kText, kRdsMaxRowSize}}, kRdsPlain | kRdsStateBitmaps));
    // A packed set is limited by its longest packed row as well: a text of n bytes packs into at most n + 9.
    constexpr size_t kLongestText = kRdsMaxRowSize - 9;
    for (const uint32_t flags : {0U, uint32_t{kRdsInMemory}}) {
        const auto compressed =
            rds_open_compressed({rds_column{RdsType::kPackedText, uint16_t{kLongestText}}}, kLongestText, flags);
        // Stops here if the open failed, since the next lines use the set.
        ASSERT_TRUE(compressed);
        EXPECT_EQ(compressed->flags, flags | kRdsPacked);
        EXPECT_EQ(compressed->reduce_size, kRdsMaxRowSize);
        EXPECT_FALSE(rds_open_compressed({rds_column{RdsType::kPackedText, uint16_t{kLongestText + 1}}},
                                         kLongestText + 1, flags));
        EXPECT_FALSE(rds_open_compressed({rds_column{RdsType::kText, 1}}, kRdsMaxRowSize + 1, flags));
    }

    // The wrong flag is logged and the set is opened all the same.
    EXPECT_TRUE(rds_open_compressed({kRdsLongColumn}, 4, kRdsPlain));
    EXPECT_THAT(trace, HasSubstr("Illegal flag for RDS: 6 (6)\n"));

    // A kept set survives an ordinary clear with both its rows, which is why the skip below
    // reports a total of 2. Passing true clears it regardless.
    auto set = rds_open({kRdsLongColumn}, kRdsPlain | kRdsKept);
    ASSERT_TRUE(rds_put_row(*set, row_of(1)) && rds_put_row(*set, row_of(2)));
    rds_clear_one(*set);
    rds_rewind(*set);
    // Skipping more rows than are left is refused as a whole: the position stays at 0, so the skip
    // of 2 after it still succeeds.
    EXPECT_FALSE(rds_skip(*set, 3));
    EXPECT_THAT(trace, HasSubstr("Skip to high (skip 3 total 2 cur 0)"));
    EXPECT_TRUE(rds_skip(*set, 2));
    rds_clear_one(*set, true);
    EXPECT_EQ(set->tot_entry, 0);
}

}  // namespace
}  // namespace tarv
