// The Informix driver as a program of its own.
#include "driver/agent/server.h"
#include "driver/framework/entry.h"
#include "driver/informix/layer.h"
#include "driver/informix/native_statement.h"
#include "driver/informix/statement_factory.h"

int main(int argc, char** argv) {
    tarv::driver::sql_net_agent_install_new_handler();
    tarv::driver::sql_net_agent_plug_in();
    tarv::driver::sql_nat_set_statement_maker(tarv::driver::inf_make_native_statement);
    tarv::SQLRSNatStatementFactory::SetInstance(tarv::driver::SQLRSInformixStatementFactory::Instance());
    return tarv::driver::dbs_program_main({argv, static_cast<size_t>(argc)}, tarv::driver::inf_init_driver_ops);
}
