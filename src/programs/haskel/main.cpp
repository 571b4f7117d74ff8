// The user maintenance program of DB2: adds, drops and checks the database's users and groups.
#include "driver/admin/users/command.h"
#include "programs/haskel/db2_maintenance.h"

int main(int argc, char** argv) {
    return tarv::dba::dba_main(argc, argv, tarv::haskel::db2_maint_init);
}
