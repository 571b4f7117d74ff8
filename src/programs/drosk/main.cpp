// The DB2 administration program: prepares a DB2 instance for an installation from its installation file.
#include "driver/admin/entry.h"
#include "programs/drosk/db2_module.h"

int main(int argc, char** argv) {
    return tarv::dbadm::dbadm_main(argc, argv, tarv::drosk::db2_module());
}
