// The SQL Server administration program: prepares a SQL Server for an installation from its installation file.
#include "driver/admin/entry.h"
#include "programs/sudrel/msql_module.h"

int main(int argc, char** argv) {
    return tarv::dbadm::dbadm_main(argc, argv, tarv::sudrel::msql_module());
}
