// The user maintenance program of Informix: adds, drops and checks the database's users and groups.
#include "driver/admin/users/command.h"
#include "programs/gostel/informix_maintenance.h"

int main(int argc, char** argv) {
    return tarv::dba::dba_main(argc, argv, tarv::gostel::dba_esql_init);
}
