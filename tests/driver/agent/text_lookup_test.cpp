// The texts of a tree's text content, read in the driver from its own text table through the QDB fetch; and the
// pass-through function, which the driver builds but never evaluates.

#include "driver/agent/text_lookup.h"

#include "driver/agent/schema.h"
#include "driver/agent/server.h"
#include "driver/agent/tree_builder.h"
#include "driver/db2/db2_test.h"
#include "sql/base/exceptions.h"
#include "sql/exec/prepare_info.h"
#include "sql/exec/row_source.h"
#include "sql/wire/value_store.h"

namespace tarv::driver::test {
namespace {

std::string token(int16_t code) {
    return std::string{7, static_cast<char>(code & 0xff), static_cast<char>((code >> 8) & 0xff)};
}
std::string bs2(int16_t value) {
    return std::string{2, static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff)};
}
std::string bs4(int32_t value) {
    std::string item{3};
    for (int n = 0; n < 4; ++n) item += static_cast<char>((value >> (8 * n)) & 0xff);
    return item;
}
std::string memory(std::string_view bytes) {
    return std::string{6, static_cast<char>(bytes.size() & 0xff), static_cast<char>(bytes.size() >> 8)}.append(bytes);
}
std::string colref(int16_t column) {
    return token(SQLNWTVEColRef) + bs2(0) + bs2(column);
}
std::string string_constant(std::string_view text) {
    return token(SQLNWTVEStringConst) + memory(text);
}
std::string table(std::string_view name) {
    return token(SQLNWTRSTable) + memory(name) + bs2(100) + token(SQLNWTNoIndexHints);
}
/// SELECT value FROM tcbld001, for one value expression.
std::string select(const std::string& value) {
    return token(SQLNWTRSProject) + token(SQLNWTAll) + bs2(1) + value + table("tcbld001");
}
std::string text_content(std::string_view language, int32_t compnr) {
    return token(SQLNWTVETextContent) + colref(0) + string_constant(language) + bs4(compnr);
}

/// tcbld001 with the keys 1, 2 and 3, and the text table with texts 1 and 2, all of company 100.
class TextLookup : public Db2Test {
protected:
    void SetUp() override {
        connect();
        dbs_table& keys = create(describe("tcbld001", {kKey}));
        TableDescription texts =
            describe("tttxt010",
                     {kKey, {"ctxt", QDM_LONG}, {"seqe", QDM_LONG}, {"clan", QDM_STRING, 1}, {"text", QDM_STRING, 8}});
        dbs_table& created = create(texts);
        for (int32_t key = 1; key <= 3; ++key) ASSERT_EQ(insert(keys, row_of(keys.dd, {key})), 0);
        const auto add = [&](int32_t key, int32_t number, int32_t sequence, std::string_view language,
                             std::string_view piece) {
            std::string row = row_of(created.dd, {key, number, sequence});
            const dbs_column& clan = *dbs_dd_find_column(created.dd, "clan");
            const dbs_column& text = *dbs_dd_find_column(created.dd, "text");
            row.replace(clan.offset, clan.size, padded(language, clan.size));
            row.replace(text.offset, text.size, padded(piece, text.size));
            ASSERT_EQ(insert(created, row), 0);
        };
        add(1, 1, 3, "2", "three");
        add(2, 1, 1, "2", "one");
        add(3, 1, 2, "2", "two");
        add(4, 1, 1, "3", "eins");
        add(5, 2, 1, "2", "second");
        ASSERT_EQ(end(D_COMMIT), 0) << environment.logs();
        // The reader of a text content asks for the text table's dictionary of company 0.
        texts.compnr = 0;
        load(texts);
    }
    void TearDown() override {
        sql_agent_text_table_reset();
        sql_schema_cache_clear();
    }

    /// The value of every row of the tree, "NULL" for a NULL.
    std::vector<std::string> rows(const std::string& bytes) {
        SQLAgentParameterTable parameters;
        SQLTokenString tokens(bytes.data(), static_cast<int32_t>(bytes.size()));
        SQLAgentTree tree = sql_agent_create_tree(tokens, 0, parameters);
        SQLPrepareContext context(0, 1);
        tree.query->Prepare(context);
        tree.query->Attach(s_id);
        tree.query->Exec();
        std::vector<std::string> values;
        while (tree.query->Fetch() != 0) {
            const SQLValueStore& value = *tree.query->GetValueStoreAddr(0);
            values.emplace_back(value.IsNullValue() ? "NULL" : std::string(value.GetBytes()));
        }
        tree.query->Close();
        return values;
    }
};

TEST_F(TextLookup, ATreesTextContentReadsTheDriversTextTable) {
    // Each piece keeps its blanks up to the column's width; only those at the end of the whole text go.
    EXPECT_THAT(rows(select(text_content("2", 100))), ElementsAre("one     two     three", "second", "NULL"));
    EXPECT_THAT(rows(select(text_content("3", 100))), ElementsAre("eins", "NULL", "NULL"));
    EXPECT_EQ(sql_agent_text_table().GetCompany(), 100);
    EXPECT_EQ(sql_agent_text_table().GetAttachedSession(), s_id);

    // A detach closes the lookup whichever session it serves; the next text attaches it again.
    sql_net_agent_server().release_session(s_id + 1);
    EXPECT_EQ(sql_agent_text_table().GetAttachedSession(), 0);
    EXPECT_THAT(rows(select(text_content("2", 100))), ElementsAre("one     two     three", "second", "NULL"));
}

TEST_F(TextLookup, APassThroughFunctionIsBuiltButNeverEvaluated) {
    const std::string function =
        token(SQLNWTVEPTFunc) + memory(std::string("UPPER\0", 6)) + bs4(1) + string_constant("x");
    try {
        rows(select(function));
        ADD_FAILURE() << "the driver evaluated a pass-through function";
    } catch (const SQLException& failure) {
        EXPECT_EQ(std::string(failure.GetSQLState()), "ab123");
        EXPECT_EQ(failure.GetMessage(), "Cannot evaluate pass-through function 'UPPER'");
    }
    // A count that the arguments do not fill is the token string's fault, not a stop.
    SQLAgentParameterTable parameters;
    const std::string cut = select(token(SQLNWTVEPTFunc) + memory(std::string("F\0", 2)) + bs4(3));
    SQLTokenString tokens(cut.data(), static_cast<int32_t>(cut.size()));
    EXPECT_THROW(sql_agent_create_tree(tokens, 0, parameters), SQLException);
}

TEST_F(TextLookup, ATextNumberThatIsNoIntegerIsRefused) {
    SQLAgentParameterTable parameters;
    const std::string bytes =
        select(token(SQLNWTVETextContent) + string_constant("1") + string_constant("2") + bs4(100));
    SQLTokenString tokens(bytes.data(), static_cast<int32_t>(bytes.size()));
    try {
        sql_agent_create_tree(tokens, 0, parameters);
        ADD_FAILURE() << "a text number of type STRING was built";
    } catch (const SQLException& failure) {
        EXPECT_EQ(std::string(failure.GetSQLState()), "QP511");
    }
}

}  // namespace
}  // namespace tarv::driver::test
