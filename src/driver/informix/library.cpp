#include "driver/informix/library.h"

#include "driver/common/errors.h"
#include "env/system/libraries.h"

namespace tarv::driver {
namespace {

/// The first function that the library lacks; null when it has them all.
const char* resolve(const Library& library, EsqlCalls& calls) {
#define TARV_RESOLVE_ESQL(name) \
    if (!quimb_fun_sym(library, #name, calls.name)) return #name;
    TARV_ESQL_FUNCTIONS(TARV_RESOLVE_ESQL)
#undef TARV_RESOLVE_ESQL
    return nullptr;
}

int fail(const std::string& name, const char* missing) {
    dbs_errno = E_QDM_DATABASE_OFF;
    dbs_mesg_open("ESQL/C runtime");
    dbs_mesg_printf("\nCannot load the ESQL/C runtime '%s'. Check the resource inf_esql_library.", name.c_str());
    if (missing) dbs_mesg_printf("\nMissing symbol: %s", missing);
    return dbs_mesg_flush();
}

}  // namespace

int inf_load_library(const std::string& name) {
    if (esql_calls.esql_status) return 0;
    const Library library = quimb_load(name, nullptr, kLoadAsPath | kLoadBySearch);
    if (!library) return fail(name, nullptr);
    EsqlCalls calls;
    if (const char* missing = resolve(library, calls)) return fail(name, missing);
    esql_calls = calls;
    return 0;
}

}  // namespace tarv::driver
