#include "driver/db2/calls/library.h"

#include "driver/db2/calls/messages.h"
#include "env/system/libraries.h"

namespace tarv::driver {
namespace {

bool resolve(const Library& library, CliFunctions& functions) {
    bool complete = true;
#define TARV_RESOLVE_FUNCTION(name) complete &= quimb_fun_sym(library, #name, functions.name);
    TARV_DB2_FUNCTIONS(TARV_RESOLVE_FUNCTION)
#undef TARV_RESOLVE_FUNCTION
    return complete;
}

}  // namespace

int db2_load_library(const std::string& name) {
    if (db2_cli.SQLAllocHandle) return 0;
    const Library library = quimb_load(name, nullptr, kLoadAsPath | kLoadBySearch);
    if (CliFunctions functions; library && resolve(library, functions)) {
        db2_cli = functions;
        return 0;
    }
    dbs_errno = E_QDM_DATABASE_OFF;
    dbs_mesg_begin();
    dbs_mesg_printf("\nCannot load the DB2 call-level library '%s'. Check the resource db2_cli_library.", name.c_str());
    return dbs_mesg_end();
}

}  // namespace tarv::driver
