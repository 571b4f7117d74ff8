// The SQL Server driver as a program of its own.
#include "driver/agent/server.h"
#include "driver/framework/entry.h"
#include "driver/msql/layer.h"
#include "driver/msql/native_statement.h"
#include "driver/msql/statement_factory.h"

// The agent hooks, the statement maker and the statement factory are set before dbs_program_main
// is entered, since its return value is the exit status and nothing after it could still install
// them.
int main(int argc, char** argv) {
    tarv::driver::sql_net_agent_install_new_handler();
    tarv::driver::sql_net_agent_plug_in();
    tarv::driver::sql_nat_set_statement_maker(tarv::driver::msql_make_native_statement);
    tarv::SQLRSNatStatementFactory::SetInstance(tarv::driver::SQLRSMSQLStatementFactory::Instance());
    return tarv::driver::dbs_program_main({argv, static_cast<size_t>(argc)}, tarv::driver::msql_layer_init);
}
