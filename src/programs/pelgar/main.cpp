// The DB2 driver as a program of its own.
#include "driver/agent/server.h"
#include "driver/db2/layer.h"
#include "driver/db2/native_statement.h"
#include "driver/db2/statement_factory.h"
#include "driver/framework/entry.h"

int main(int argc, char** argv) {
    tarv::driver::sql_net_agent_install_new_handler();
    tarv::driver::sql_net_agent_plug_in();
    tarv::driver::sql_nat_set_statement_maker(tarv::driver::db2_make_native_statement);
    tarv::SQLRSNatStatementFactory::SetInstance(tarv::driver::SQLRSDb2StatementFactory::Instance());
    return tarv::driver::dbs_program_main({argv, static_cast<size_t>(argc)}, tarv::driver::db2_init_driver_ops);
}
