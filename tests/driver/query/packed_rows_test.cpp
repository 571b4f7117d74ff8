// A reply's packed rows leave out what equals the row before. The row before is the last that the client got, not the
// last that the database gave: the driver may reject a fetched row, or fail on it, after its first columns are in.

#include "db/query/rds_transfer.h"
#include "driver/framework/query/column_values.h"
#include "driver/query/query_test.h"
#include "util/hex.h"

namespace tarv::driver::test {
namespace {

using enum RdsState;

constexpr char kPackages[] = "tdpak001";  // key, name, weight, day, code

class PackedRows : public QueryTest {
protected:
    PackedRows() {
        load(describe(
            kPackages,
            {kKey, {"name", QDM_STRING, 6}, {"weight", QDM_DOUBLE}, {"day", QDM_DATE}, {"code", QDM_STRING, 4}}));
        // Each row after the first has one value of the row before it and one of the row before that.
        database->run(R"(
            create table ttdpak001100 (t_key, t_name, t_weight, t_day, t_code);
            insert into ttdpak001100 values
                (1, 'ann', 1.5, 738000, 'x'),   (2, 'bob', 2.5, 738000, 'y'),   (3, 'bob', 1.5, 738001, 'x'),
                (4, 'ann', 1.5, 738001, null),  (5, 'ann', 2.5, 738000, 'y'),   (6, 'bob', 2.5, null, null),
                (7, 'bob', null, 738000, 'x'),  (8, 'ann', 2.5, 738000, 'x');
            create view p as select t_key key, t_name name, t_weight weight, t_day day, t_code code from ttdpak001100;)");
    }

    ViewStatement packages(std::optional<ViewCondition> where) const {
        ViewStatement statement =
            select({kPackages}, {{0, "key"}, {0, "name"}, {0, "weight"}, {0, "day"}, {0, "code"}}, std::move(where));
        statement.block.order_by = {{0, false}};
        return statement;
    }
};

TEST_F(PackedRows, ARowThatTheDriverRejectsIsNoRowBeforeTheNext) {
    divide(Division::kConditionsInDriver);
    const auto other_than = [](int32_t key) { return is(column(0, "key"), kNotEqual, constant(key)); };
    // With three rows a reply the rows are packed within each reply, and each reply starts whole.
    for (const uint32_t rows_per_reply : {3, 100}) {
        ViewStatement statement = packages(join(kAnd, other_than(2), other_than(5), other_than(6)));
        statement.rds_full = rows_per_reply;
        EXPECT_EQ(run(std::move(statement)),
                  database->run("select key, name, weight, ifnull(day, 'unref'), ifnull(code, 'unref') from p "
                                "where key not in (2, 5, 6) order by key"))
            << rows_per_reply << " rows a reply";
    }
}

TEST_F(PackedRows, AnAggregateThatEndsARunIsNoRowBeforeTheNextRun) {
    // Each input row is a run of its own. The first column of the second run comes before the NULL that ends it.
    ViewStatement statement = select({kPackages}, {{0, "name", QpFunction::kMax}, {0, "weight", QpFunction::kMax}},
                                     is(column(0, "key"), kEqual, {.code = kInputColumn}));
    statement.inputs = {{0, kRdsLongColumn}};
    statement.rds_full = 10;
    ViewRequest request = start(std::move(statement));
    std::string row(4, 0);
    for (const int32_t key : {1, 7, 3, 7, 8}) {
        rds_put_long(sets.inputs->columns[0], row, key);
        ASSERT_TRUE(rds_put_row(*sets.inputs, row));
    }
    request.input_rows = rds_to_block(*sets.inputs);
    EXPECT_THAT(fetch_all(std::move(request)), ElementsAre("ann,1.5", "bob,1.5", "ann,2.5"));
}

/// One value of a use: its state, and its bytes as the use holds them.
struct Value {
    ValueState state;
    std::string bytes;
};

Value loaded(std::string bytes) {
    return {ValueState::kLoaded, std::move(bytes)};
}

template <class Number>
std::string big_endian(Number number) {
    std::string bytes(sizeof(Number), 0);
    store_big_endian(bytes.data(), number);
    return bytes;
}

std::string double_bytes(double number) {
    std::string bytes(sizeof(double), 0);
    store_native(bytes.data(), number);
    return bytes;
}

/// Each column of a row as hex, or its state when it holds no value.
std::vector<std::string> shown(const qp_rds& set, ConstRow row) {
    std::vector<std::string> columns;
    for (const rds_column& column : set.columns) {
        columns.push_back(column.state == kValue ? hex_encode(as_text(column.bytes(row)))
                                                 : std::to_string(static_cast<int>(column.state)));
    }
    return columns;
}

TEST(PackedReply, ValuesPackedStraightFromTheUsesGiveTheBytesOfTheWholeRow) {
    const Value null{ValueState::kNull, {}};
    const Value unref{ValueState::kUnreferenced, {}};
    const Value cleared{ValueState::kCleared, {}};
    // Integer, real, padded text, non-ASCII text, date, and a short that the reply holds as a long.
    const std::vector<rds_column> layouts = {kRdsLongColumn,      kRdsDoubleColumn, {RdsType::kText, 6},
                                             {RdsType::kText, 5}, kRdsLongColumn,   kRdsShortColumn};
    const std::vector<rds_column> columns = {kRdsLongColumn,      kRdsDoubleColumn, {RdsType::kPackedText, 6},
                                             {RdsType::kText, 5}, kRdsLongColumn,   kRdsLongColumn};
    const std::vector<std::vector<Value>> rows = {
        {loaded(big_endian<int32_t>(1)), loaded(double_bytes(1.5)), loaded("ann   "), loaded("\xe9t\xe9  "),
         loaded(big_endian<int32_t>(738000)), loaded(big_endian<int16_t>(-3))},
        {loaded(big_endian<int32_t>(1)), loaded(double_bytes(1.5)), loaded("ann   "), loaded("\xe9t\xe9  "),
         loaded(big_endian<int32_t>(738000)), loaded(big_endian<int16_t>(-3))},
        {loaded(big_endian<int32_t>(2)), loaded(double_bytes(-0.0)), loaded("ann  b"), loaded("\x9b\x01\x02\x03\x04"),
         loaded(big_endian<int32_t>(738000)), loaded(big_endian<int16_t>(7))},
        {null, null, loaded("      "), unref, cleared, null},
        {null, loaded(double_bytes(-0.0)), loaded("      "), unref, cleared, loaded(big_endian<int16_t>(7))},
        {loaded(big_endian<int32_t>(2)), null, loaded("ann  b"), loaded("\x9b\x01\x02\x03\x04"),
         loaded(big_endian<int32_t>(0)), loaded(big_endian<int16_t>(7))},
    };

    std::vector<qps_column> uses(layouts.size());
    std::vector<const qps_column*> pointers;
    for (size_t i = 0; i < uses.size(); ++i) {
        uses[i].layout = layouts[i];
        uses[i].value.resize(layouts[i].length());
        pointers.push_back(&uses[i]);
    }
    auto straight = rds_open(columns, kRdsPacked);
    auto whole = rds_open(columns, kRdsPacked);
    std::string row(straight->row_size, '\0');
    std::vector<uint8_t> packs_straight;
    qs_straight_columns(pointers, straight->columns, packs_straight);
    // Every column but the short, which the reply holds as a long.
    EXPECT_EQ(packs_straight, (std::vector<uint8_t>{1, 1, 1, 1, 1, 0}));
    std::vector<std::vector<std::string>> shown_rows;
    for (const std::vector<Value>& values : rows) {
        for (size_t i = 0; i < uses.size(); ++i) {
            uses[i].state = values[i].state;
            // A value that is not loaded keeps the bytes of the row before, as a fetch leaves them.
            if (values[i].state == ValueState::kLoaded) uses[i].value = values[i].bytes;
        }
        ASSERT_TRUE(rds_put_packed_row(*straight, qs_pack_values(pointers, packs_straight, row, *straight)));
        for (size_t i = 0; i < uses.size(); ++i) qs_copy_value(uses[i], whole->columns[i], row);
        ASSERT_TRUE(rds_put_row(*whole, row));
        shown_rows.push_back(shown(*whole, row));
    }
    EXPECT_EQ(hex_encode(rds_to_block(*straight)->bytes), hex_encode(rds_to_block(*whole)->bytes));
    // And the client reads back each row as it was put in.
    rds_rewind(*straight);
    for (const std::vector<std::string>& expected : shown_rows) {
        ASSERT_EQ(rds_fetch_next(*straight), QpResult::kYes);
        EXPECT_EQ(shown(*straight, rds_current_row(*straight)), expected);
    }
}

}  // namespace
}  // namespace tarv::driver::test
