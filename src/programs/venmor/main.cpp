// The Oracle administration program: prepares an Oracle database for an installation from its installation file.
#include "driver/admin/entry.h"
#include "programs/venmor/oracle_module.h"

int main(int argc, char** argv) {
    return tarv::dbadm::dbadm_main(argc, argv, tarv::venmor::oracle_module());
}
