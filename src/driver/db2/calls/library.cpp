#include "driver/db2/calls/library.h"

#include "driver/db2/calls/messages.h"
#include "env/system/libraries.h"
#include "platform/process.h"
#include "platform/system.h"

namespace tarv::driver {
namespace {

bool resolve(const Library& library, CliFunctions& functions) {
    bool complete = true;
#define TARV_RESOLVE_FUNCTION(name) complete &= quimb_fun_sym(library, #name, functions.name);
    TARV_DB2_FUNCTIONS(TARV_RESOLVE_FUNCTION)
#undef TARV_RESOLVE_FUNCTION
    return complete;
}

/// The TLS library that libpq's directory look-ups bring starts itself as it is loaded, reading the system's policy
/// and building its tables: a tenth of the call-level library's load, for a library that the driver never calls. The
/// libraries here that call it (the directory and printing libraries) start it themselves first, so while the
/// call-level library loads, the TLS library's own switch leaves that start to them. A switch set beforehand stays.
/// The switch is in the process's environment, which another thread may read meanwhile or hand to a program that it
/// starts, and whose change under a reader is unsafe: so it is set only while this thread is the process's only one,
/// and otherwise the TLS library starts as it loads.
class TlsStartedByItsUsers {
public:
    TlsStartedByItsUsers()
        : set_here_(!platform::get_variable(kSwitch) && platform::only_thread() &&
                    platform::set_variable(kSwitch, "1")) {}
    ~TlsStartedByItsUsers() {
        if (set_here_) platform::unset_variable(kSwitch);
    }
    TlsStartedByItsUsers(const TlsStartedByItsUsers&) = delete;
    TlsStartedByItsUsers& operator=(const TlsStartedByItsUsers&) = delete;

private:
    static constexpr const char* kSwitch = "GNUTLS_NO_IMPLICIT_INIT";
    bool set_here_;
};

Library load_call_level_library(const std::string& name) {
    const TlsStartedByItsUsers tls;
    return quimb_load(name, nullptr, kLoadAsPath | kLoadBySearch);
}

}  // namespace

int db2_load_library(const std::string& name) {
    if (db2_cli.SQLAllocHandle) return 0;
    const Library library = load_call_level_library(name);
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
