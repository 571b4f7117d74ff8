// The user maintenance program of Oracle: adds, drops and checks the database's users and groups.
#include "driver/admin/users/command.h"
#include "programs/kesmor/oracle_maintenance.h"

int main(int argc, char** argv) {
    return tarv::dba::dba_main(argc, argv, tarv::kesmor::ora_maint_init);
}
