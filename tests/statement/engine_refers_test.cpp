// REFERS TO queries run by both engines over rows stored through the client: the statement engine gives the rows of
// the classic processor in each unref mode, with paths and constant operands.
#include "statement/fixture.h"

namespace tarv {
namespace {

class EngineRefers : public StatementFixture {
protected:
    EngineRefers() {
        log_on(kOneDriver);
        // Customer c9 and salesperson s7 do not exist; order 2 has no salesperson.
        create("tccom001", {{"c1", "Ann", "1", "1"}, {"c2", "Bob", "2", "2"}});
        create("tccom002", {{"s1", "Sal"}});
        create("tcsls001", {{"1", "c1", "s1"}, {"2", "c9", ""}, {"3", "c2", "s7"}});
        create("tcsls002", {{"1", "1", "i1"}, {"2", "1", "i1"}, {"8", "1", "i1"}});
    }

    Rows run(std::string_view text, uint32_t dialect) {
        binder.errors.clear();
        return execute(sql_parse(text, trans_id, dialect, binder).get());
    }
};

TEST_F(EngineRefers, EachUnrefModePathAndConstantGivesTheClassicProcessorsRows) {
    const char* const kQueries[] = {
        "select tcsls001.orno, tccom001.name from tcsls001, tccom001 where tcsls001.cuno refers to tccom001 "
        "unref clear order by 1",
        "select tcsls001.orno, tccom001.name from tcsls001, tccom001 where tcsls001.cuno refers to tccom001 "
        "unref setunref order by 1",
        "select tcsls001.orno, tccom001.name from tcsls001, tccom001 where tcsls001.cuno refers to tccom001 "
        "unref skip order by 1",
        "select tcsls001.orno, tccom001.name from tcsls001, tccom001 where tcsls001.cuno refers to tccom001 "
        "order by 1",
        "select tcsls001.orno, tccom002.name from tcsls001, tccom002 where tcsls001.srep refers to tccom002 "
        "order by 1",
        "select tcsls001.orno, tccom002.name from tcsls001, tccom002 where tcsls001.srep refers to tccom002 "
        "unref clearunref order by 1",
        "select tccom001.name from tccom001 where 'c2' refers to tccom001",
        "select tccom001.name from tccom001 where 'c9' refers to tccom001",
        "select tccom001.name from tccom001 where 'c9' refers to tccom001 unref clear",
        "select tcsls002.orno, tccom001.name from tcsls002, tccom001 where tcsls002.orno refers to tccom001 "
        "path tcsls001.cuno unref clear order by 1",
    };
    for (const char* text : kQueries) {
        const Rows classic = run(text, kSqlDialectClassic);
        EXPECT_EQ(run(text, kSqlDialectStatement), classic) << text;
        EXPECT_FALSE(classic.empty()) << text;
    }
}

}  // namespace
}  // namespace tarv
