#include <gmock/gmock.h>

#include "standins/sqlserver_odbc/odbc_session.h"

namespace tarv::test {
namespace {

constexpr const char* kDsn = "DSN=tarvdsn;UID=tarv;PWD={a;b}}c}";
constexpr const char* kDriverText = "Driver={SQL Server};SERVER=(local);UID=tarv;PWD=x;APP='test <set>'";

struct StandIn : testing::Test {
    void SetUp() override {
        install_driver(environment);
        session.emplace(kDriverText);
        ASSERT_TRUE(session->connected.ok()) << session->connected.message << environment.read("db/server.log");
        ASSERT_TRUE(session->run("CREATE TABLE dbo.t (k INTEGER NOT NULL,v INTEGER NOT NULL,s CHAR(8) NOT NULL)").ok());
        ASSERT_TRUE(session->run("ALTER TABLE dbo.t ADD CONSTRAINT It_1a PRIMARY KEY CLUSTERED (k)").ok());
        ASSERT_TRUE(session->commit().ok());
    }

    void fill(int32_t count) {
        for (int32_t key = 0; key < count; ++key) {
            ASSERT_TRUE(session->run("INSERT INTO dbo.t (k,v,s) VALUES (?,?,'x')", {key, key % 7}).ok());
        }
        ASSERT_TRUE(session->commit().ok());
    }

    Environment environment;
    std::optional<OdbcSession> session;
};

TEST_F(StandIn, ConnectsByDataSourceAndByDriverText) {
    for (const char* text : {kDsn, kDriverText, "Driver={SQL Server};SERVER=.", "Driver={SQL Server};Server=localhost;"}) {
        OdbcSession other(text);
        EXPECT_TRUE(other.connected.ok()) << text << ": " << other.connected.message;
        EXPECT_EQ(other.integers("SELECT count(*) FROM dbo.t (NOLOCK)"), std::vector<int32_t>{0}) << text;
    }
}

TEST_F(StandIn, InsertsAndReadsARow) {
    fill(3);
    EXPECT_EQ(session->integers("SELECT a.k FROM dbo.t a WHERE a.v>=1 ORDER BY 1"), (std::vector<int32_t>{1, 2}));
}

}  // namespace
}  // namespace tarv::test
