// qdmpost: loads dumps of qdmpre, dumps of older releases and ASCII files into the tables of the database.

#include <algorithm>
#include <cstdlib>

#include "env/settings/resources.h"
#include "env/settings/variables.h"
#include "env/users/user_record.h"
#include "programs/qdmpost/options.h"
#include "programs/qdmpost/post_run.h"
#include "table_tools/tool_output.h"
#include "table_tools/tool_start.h"

namespace tarv {
namespace {

constexpr int32_t kFewestRowsPerTransaction = 100;

/// The resource qdmtool_commit_rate, from the client's resource files; at least 100.
int32_t rows_per_transaction() {
    static int32_t rate = kFewestRowsPerTransaction;
    static al_resource resources[] = {{.name = "qdmtool_commit_rate", .value = &rate, .default_text = "100"}};
    ldres_register_table(resources);
    ldres_load_file("lib/defaults/db_resource", resources);
    if (const std::optional<std::string> own = al_getenv_nonempty("USR_DBC_RES")) ldres_load_file(*own, resources);
    return std::max(rate, kFewestRowsPerTransaction);
}

int post_main(std::span<char* const> arguments) {
    qdm_tool_start(arguments);
    const int32_t rows = rows_per_transaction();
    const PostOptions options = qdmpost_options(arguments, qdm_current_interface(), rows);
    qdm_tool_attach();
    // The client's switch itself: the resource files are read by now, and nothing reads them again.
    if (options.no_domain_checks) user_record().domaincheck = 0;
    PostRun run(options);
    return run.post_main();
}

}  // namespace
}  // namespace tarv

int main(int argc, char** argv) {
    return tarv::post_main({argv, static_cast<size_t>(argc)});
}
