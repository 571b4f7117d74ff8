// The statement engine behind the handles, reading the rows that the client stored through the driver in this process.

#include "db/statement/fixture.h"

namespace tarv {
namespace {

using testing::ElementsAre;

class Engine : public StatementFixture {
protected:
    Engine() {
        log_on("*:*:db2lib\n");
        create("tccom001", {{"A", "Zeller", "1", "10"}, {"B", "Young", "2", "20"}, {"C", "Xavier", "5", "30.5"}});
    }

    Rows run(std::string_view text, uint32_t flags = kSqlDialectStatement) {
        binder.errors.clear();
        return execute(sql_parse(text, trans_id, flags, binder).get());
    }
};

TEST_F(Engine, ReadsTheRowsThatTheClientStored) {
    EXPECT_EQ(run("select tccom001.cuno, tccom001.name, tccom001.limit from tccom001 order by 1"),
              (Rows{{"A", "Zeller", "10.0000"}, {"B", "Young", "20.0000"}, {"C", "Xavier", "30.5000"}}));
    EXPECT_EQ(run("select tccom001.name from tccom001 where tccom001.cuno = 'C'"), (Rows{{"Xavier"}}));
    EXPECT_EQ(run("select tccom001.cuno from tccom001 where tccom001.name = 'Young'"), (Rows{{"B"}}));
}

}  // namespace
}  // namespace tarv
