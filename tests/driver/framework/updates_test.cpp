#include "driver/framework/server/updates.h"

#include "db/common/row_action.h"
#include "db/protocol/codec.h"
#include "db/query/rds.h"
#include "db/query/rds_transfer.h"
#include "db/query/wire_items.h"
#include "driver/framework/driver_test.h"
#include "env/streams/memory_stream.h"
#include "util/strings.h"

namespace tarv::driver::test {
namespace {

constexpr ReferenceMode kCascadingDelete{static_cast<uint16_t>(ReferenceAction::kCascade)
                                         << ReferenceMode::kDeleteShift};

class Updates : public DriverTest {
protected:
    static constexpr uint16_t kTextSize = 12;

    static TableDescription table(const char* name) { return describe(name, {{"text", QDM_STRING, kTextSize}}); }

    /// As a client packs them; each row's text is the table's last digit.
    static ReceivedActions actions(const char* name, std::initializer_list<int32_t> sequence_numbers) {
        const rds_column word = kRdsLongColumn;
        const auto set = rds_open({word, word, word, {RdsType::kPackedText, kTextSize}, word, word}, kRdsPacked);
        for (const int32_t sequence : sequence_numbers) {
            std::string row(set->row_size, '\0');
            store_big_endian(row.data(), sequence);
            put_text(Row(row).subspan(kActionHeaderSize, kTextSize), name + kTableNameLength - 1);
            EXPECT_TRUE(rds_put_row(*set, row));
        }
        return {{name, 100}, *rds_to_block(*set)};
    }

    ExeUpdateAnswer update(std::vector<ReceivedActions> received) {
        const auto execute = [&](dbs_cursor&, Row action) {
            const auto sequence = load_big_endian<int32_t>(action.data());
            executed.push_back(formatted("%c:%d", action[kActionHeaderSize], sequence));
            std::ranges::fill(action, '?');
            return sequence == failing_sequence ? dbs_fail(E_QDM_DUPLICATE) : 0;
        };
        ExeUpdateAnswer answer;
        if (dbs_exec_update(s_id, std::move(received), execute, answer) < 0) answer.retval = dbs_errno;
        return answer;
    }

    static auto only(const char* name) { return ElementsAre(dd_missing_entry{name, 100}); }

    std::vector<std::string> executed;
    int32_t failing_sequence = 0;
};

TEST_F(Updates, RunInTheOrderOfTheirNumbersAcrossTables) {
    load(table("tccom001"));
    load(table("tccom002"));
    EXPECT_EQ(update({actions("tccom002", {2, 3, 7}), actions("tccom001", {1, 4, 7})}).retval, 0);
    EXPECT_THAT(executed, ElementsAre("1:1", "2:2", "2:3", "1:4", "1:7", "2:7"));
}

TEST_F(Updates, AFailureDropsTheRest) {
    load(table("tccom001"));
    failing_sequence = 2;
    EXPECT_EQ(update({actions("tccom001", {1, 2, 3})}).retval, 100);
    EXPECT_EQ(update({}).retval, 0);
    EXPECT_THAT(executed, ElementsAre("1:1", "1:2"));
}

TEST_F(Updates, WaitForEveryDictionaryThatACascadeReaches) {
    TableDescription parent = table("tccom001");
    parent.references_in = {{"tccom002.text", kCascadingDelete}};
    TableDescription child = table("tccom002");
    child.references_in = {{"tccom003.text", kCascadingDelete}, {"tccom001.text", kCascadingDelete}};

    EXPECT_THAT(update({actions("tccom001", {1})}).missing, only("tccom001"));
    load(parent);
    EXPECT_THAT(update({}).missing, only("tccom002"));
    load(child);
    EXPECT_THAT(update({}).missing, only("tccom003"));
    EXPECT_THAT(executed, IsEmpty());
    EXPECT_EQ(update({}).retval, 0) << "a dictionary is asked for only once";
    EXPECT_THAT(executed, ElementsAre("1:1"));
}

TEST_F(Updates, AskForAtMost256DictionariesAtATime) {
    TableDescription parent = table("tccom001");
    for (int i = 0; i < 300; ++i) parent.references_in.push_back({formatted("tdsls%03d.text", i), {}});
    load(parent);
    const ExeUpdateAnswer first = update({actions("tccom001", {1})});
    ASSERT_EQ(first.missing.size(), 256u);
    for (const dd_missing_entry& entry : first.missing) load(table(entry.table.c_str()));
    EXPECT_EQ(update({}).missing.size(), 44u);
}

TEST_F(Updates, ThatWaitAreGoneAfterAnAbort) {
    load(table("tccom001"));
    EXPECT_EQ(update({actions("tccom001", {1}), actions("tccom002", {2})}).retval, 513);
    command(D_ABORT);
    load(table("tccom002"));
    EXPECT_EQ(update({}).retval, 0);
    EXPECT_THAT(executed, IsEmpty());
}

TEST_F(Updates, OfATableThatSendsNoRowsLeaveItsBufferEmptyAndTheNextTableIsRead) {
    load(table("tccom001"));
    load(table("tccom002"));
    const ReceivedActions second = actions("tccom002", {1, 2});
    const StreamPtr stream = smemopen("w+");
    encode(*stream, UpdateTable{"tccom001", 100});
    sputs(std::string(4, '\0'), *stream);
    encode(*stream, second.table);
    ItemWriter rows;
    rds_send_block(second.rows, rows);
    ASSERT_TRUE(rows.send(*stream));
    sseek(*stream, 0, SEEK_SET);
    std::optional<std::vector<ReceivedActions>> received = dbs_receive_updates(*stream, 2);
    ASSERT_TRUE(received);
    ASSERT_EQ(received->size(), 2);
    EXPECT_EQ((*received)[0].rows, rds_block{});
    EXPECT_EQ((*received)[1].rows, second.rows);
    EXPECT_EQ(update(std::move(*received)).retval, 0);
    EXPECT_THAT(executed, ElementsAre("2:1", "2:2"));

    sseek(*stream, 0, SEEK_SET);
    EXPECT_FALSE(dbs_receive_updates(*stream, 3)) << "a table beyond the end of the stream";
}

TEST_F(Updates, ThatAreCutOffAreAnError) {
    load(table("tccom001"));
    const ReceivedActions whole = actions("tccom001", {1});
    for (size_t size = 0; size < whole.rows.bytes.size(); ++size) {
        ReceivedActions cut = whole;
        cut.rows.bytes.resize(size);
        ASSERT_EQ(update({cut}).retval, 102);
    }
    EXPECT_THAT(executed, IsEmpty());
}

}  // namespace
}  // namespace tarv::driver::test
