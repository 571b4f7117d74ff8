// An in-process driver that answers each text with itself, except for "starts" and "links". Built with FETCHLESS it
// lacks the SQL engine's fetch factory.

#include "env/system/version.h"
#include "ipc/combo.h"
#include "ipc/server_start.h"
#include "ipc/shared_memory.h"

namespace {

std::optional<tarv::StreamPair> client;
int starts = 0;

}  // namespace

extern "C" {

TARV_EXPORT void driver_init(int, char**, void*, void*) {
    ++starts;
    client = tarv::ipc_server_init({});
}

TARV_EXPORT int driver_main_loop() {
    std::string text = sgetstring(*client->input, tarv::kNoLengthLimit);
    if (text == "starts") text = std::to_string(starts);
    if (text == "links") text = std::to_string(tarv::shm_link_count());
    sputstring(*client->output, text);
    return sflush(*client->output);
}

TARV_EXPORT const char* get_version(int field) {
#ifdef STALE
    if (field == tarv::kVersionBuildStamp) return "yesterday";
#endif
    return tarv::version_field(field);
}

TARV_EXPORT void setSQLLogger() {}
#ifndef FETCHLESS
TARV_EXPORT void newSQLRSFetch() {}
#endif
TARV_EXPORT void getSQLRSNatStatementFactory() {}
TARV_EXPORT void dbs_supports_operator() {}
TARV_EXPORT void dbs_get_single_row_table_name() {}
TARV_EXPORT void dbs_get_server_property() {}
}
