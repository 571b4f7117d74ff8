// The user maintenance program of SQL Server: adds, drops and checks the database's users and groups.
#include "driver/admin/users/command.h"
#include "programs/wendrel/msql_maintenance.h"

int main(int argc, char** argv) {
    return tarv::dba::dba_main(argc, argv, tarv::wendrel::msql_maint_init);
}
