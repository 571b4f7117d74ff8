// The audit server: a driver whose layer keeps audit trails instead of a database, and that has no SQL engine.
#include "driver/audit/layer.h"
#include "driver/framework/entry.h"

int main(int argc, char** argv) {
    return tarv::driver::dbs_program_main({argv, static_cast<size_t>(argc)}, tarv::driver::audit_init_driver_ops);
}
