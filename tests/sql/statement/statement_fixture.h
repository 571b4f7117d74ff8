// Statements over the sample tables, whose rows live in memory, inside a started database transaction.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/client/log_off.h"
#include "db/client/logon.h"
#include "db/client/transactions.h"
#include "sql/plan/context.h"
#include "sql/plan/table_fixture.h"
#include "sql/statement/statement.h"

namespace tarv::test {

inline constexpr int32_t kCompany = 3;

/// The user's roles restrict no table and allow every change; no table has a company map.
class NoRoleConditions : public SQLRoleConditionSource {
public:
    SQLSearchCondPtr Get(std::string_view, int32_t, const SQLVTCreateRSContext&) override { return nullptr; }
    int32_t Allows(int32_t, std::string_view, int32_t, int32_t) override { return 1; }
    int32_t MapCompnr(std::string_view, int32_t compnr) override { return compnr; }
};

struct Record {
    int32_t result = 0;
    std::string state;
    int32_t native = 0;
    std::string message;
    int32_t line = 0;
};

/// Record `number` of the statement's last operation.
inline Record record_of(const SQLStatement& statement, int16_t number = 1) {
    char state[6] = "";
    char message[1024] = "";
    Record record;
    record.result = statement.GetDiagRec(number, state, &record.native, message, sizeof message, nullptr, &record.line);
    record.state = state;
    record.message = message;
    return record;
}

class Statements : public SampleTables {
protected:
    Statements() {
        // The statements check their transaction, which needs a logon; no table is ever read from a server.
        sql_settings();  // before the client's resources, so that the tests' settings count
        environment.write("lib/tabledef6.2", "*:*:db2\n");
        EXPECT_EQ(qdm_logon("test"), 0) << environment.logs();
        session = qdm_start_session("test");
        sql_set_statement_sources({.fetches = &fetches, .role_conditions = &roles, .combo_allowed = 1});
        for (int32_t compnr : {kCompany, 100, 200, 300, 400, 500, 600}) {
            fetches.rows[{"tccom001", compnr}] = {
                {sql_string("c1"), sql_integer(1), sql_real(2.5), sql_string("ann"), sql_timestamp(0)},
                {sql_string("c2"), sql_integer(2), sql_real(0.5), sql_string("bob"), sql_timestamp(0)},
                {sql_string("c3"), sql_integer(3), sql_real(4.0), sql_string("ann"), sql_timestamp(0)},
                {sql_string("c4"), sql_integer(4), sql_real(1.0), sql_string("cy"), sql_timestamp(0)},
                {sql_string("c5"), sql_integer(5), sql_real(3.0), sql_string("dan"), sql_timestamp(0)},
            };
        }
    }
    ~Statements() override {
        sql_set_statement_sources({});
        test::log_off_for_good();
    }

    /// A prepared statement, or a test failure with its first record.
    std::unique_ptr<SQLStatement> Prepared(const std::string& text, uint32_t mode = 0) {
        auto statement = std::make_unique<SQLStatement>();
        EXPECT_EQ(statement->Prepare(text.c_str(), session, mode), 0) << record_of(*statement).message;
        return statement;
    }

    /// The first column of each row still to come, as text.
    static std::vector<std::string> Rest(SQLStatement& statement) {
        std::vector<std::string> rows;
        SQLValueStore* value = nullptr;
        EXPECT_EQ(statement.GetValueStoreAddr(0, &value), 0);
        while (statement.Fetch() == 0) rows.push_back(value_text(*value));
        return rows;
    }

    /// Exec for `compnr`, then the rows.
    static std::vector<std::string> Run(SQLStatement& statement, uint32_t compnr = kCompany) {
        uint32_t rows = 0;
        EXPECT_EQ(statement.Exec(compnr, &rows), 0) << record_of(statement).message;
        return Rest(statement);
    }

    NoRoleConditions roles;
    int32_t session = 0;
};

}  // namespace tarv::test
