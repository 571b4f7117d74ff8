// qdmpre: dumps tables of a range of companies into text dumps that qdmpost loads.

#include <cstdlib>

#include "env/settings/resources.h"
#include "env/texts/data_languages.h"
#include "programs/qdmpre/options.h"
#include "programs/qdmpre/table_dump.h"
#include "statement/statement.h"
#include "table_tools/tool_output.h"
#include "table_tools/tool_start.h"

namespace tarv {
namespace {

constexpr int kLegacyDumpVersion = 3;

/// The resource preversion: -1 for the newest version.
int32_t preversion = -1;
al_resource version_resources[] = {{.name = "preversion", .value = &preversion, .default_text = "-1"}};

int dump_version(bool current) {
    if (!current) return kLegacyDumpVersion;
    const int32_t version = preversion;
    if (version == -1) return kNewestDumpVersion;
    if (version < kOldestDumpVersion)
        qdm_fatal("version %d too low in resource. Must be at least %d", version, kOldestDumpVersion);
    if (version > kNewestDumpVersion)
        qdm_fatal("version %d in resource too high. Currect qdmpre version is %d", version, kNewestDumpVersion);
    return version;
}

int qdmpre_main(std::span<char* const> arguments) {
    // Before the start-up loads the resource files, which set only the resources of the tables registered by then.
    ldres_register_table(version_resources);
    qdm_tool_start(arguments);
    const bool current = qdm_current_interface();
    const int version = dump_version(current);
    PreOptions options = qdmpre_options(arguments, current);
    options.version = version;
    std::vector<LanguageSlot> languages = qdmpre_languages(options);
    if (version <= kLegacyDumpVersion && languages.size() > 1)
        qdm_fatal("dump version %d in resource is incompatible with multiple data language setup", version);
    qdm_tool_attach();
    TableDump dump(options, std::move(languages));
    const int status = dump.qdmpre_dump_tables();
    sql_exit();
    return status;
}

}  // namespace
}  // namespace tarv

int main(int argc, char** argv) {
    return tarv::qdmpre_main({argv, static_cast<size_t>(argc)});
}
