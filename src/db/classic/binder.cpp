/*
 * Gives where-used reporting a default that ignores its arguments and logs a message.
 */
#include "db/classic/binder.h"

#include "db/query/diagnostics.h"

namespace tarv::classic {

void SqlBinder::where_used(std::string_view, UsedName) {
    qp_log(0, "Function SQL_WHERE_USED not defined\n");
}

}  // namespace tarv::classic
