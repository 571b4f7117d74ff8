// The Oracle driver as a program of its own.
#include "driver/agent/server.h"
#include "driver/framework/entry.h"
#include "driver/oracle/layer.h"
#include "driver/oracle/native_statement.h"
#include "driver/oracle/statement_factory.h"

int main(int argc, char** argv) {
    tarv::driver::sql_net_agent_install_new_handler();
    tarv::driver::sql_net_agent_plug_in();
    tarv::driver::sql_nat_set_statement_maker(tarv::driver::ora_new_native_stmt);
    tarv::SQLRSNatStatementFactory::SetInstance(tarv::driver::SQLRSOracleStatementFactory::Instance());
    return tarv::driver::dbs_program_main({argv, static_cast<size_t>(argc)}, tarv::driver::ora_init_driver_ops);
}
