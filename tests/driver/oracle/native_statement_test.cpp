#include "driver/oracle/native_statement.h"

#include "driver/oracle/oracle_test.h"
#include "sql/base/value_types.h"
#include "sql/wire/parameter.h"
#include "sql/wire/value_store.h"

namespace tarv::driver::test {
namespace {

using NativeStatement = OracleTest;

/// A raw parameter is bound at its declared length: a shorter value goes in that binding with its own length, and a
/// longer one is bound again within Exec.
TEST_F(NativeStatement, ARawValueShorterThanItsBindingFitsItAndALongerOneIsBoundAgain) {
    connect();
    SQLParameter parameter;
    parameter.SetType(QUARL_RAW, 16, 1);
    std::vector<SQLParameter*> parameters{&parameter};
    const std::vector<ColumnDescriptor> columns{
        ColumnDescriptor("", QUARL_RAW, 32, false, kLengthVariable, kColumnNullable, 1)};
    SQLValueStore back;
    const std::vector<SQLValueStore*> stores{&back};
    const std::unique_ptr<SQLRSNatStmt> statement = ora_new_native_stmt(session());
    statement->Prepare("SELECT :1 FROM dual");
    statement->BindColumns(columns, stores);
    const auto run = [&](const std::string& bytes) {
        parameter.GetValueStore().SetRaw(bytes);
        statement->BindParameters(parameters);
        EXPECT_EQ(statement->Exec(), 0) << environment.logs();
        EXPECT_EQ(statement->Fetch(), 1) << environment.logs();
        EXPECT_EQ(statement->Fetch(), 0);
        statement->Close();
        return std::string(back.GetBytes());
    };
    for (const std::string& bytes : {std::string(16, 'r'), std::string(8, 's'), std::string("\0\1\2", 3),
                                     std::string(20, 'l'), std::string(4, 't')}) {
        EXPECT_EQ(run(bytes), bytes) << bytes.size() << " bytes";
    }
}

}  // namespace
}  // namespace tarv::driver::test
