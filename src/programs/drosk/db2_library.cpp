#include "programs/drosk/db2_library.h"

#include <optional>

#include "env/files/directories.h"
#include "env/streams/stream.h"
#include "env/system/libraries.h"
#include "programs/drosk/db2_operations.h"
#include "util/strings.h"

namespace tarv::drosk {
namespace {

constexpr std::string_view kDefaultLibrary = "db2cli";

/// The value of db2_cli_library among the drivers' resources of the environment.
std::string library_name() {
    const char* root = std::getenv("QRV");
    StreamPtr resources = root ? sopen(std::string(root) + "/lib/defaults/db_resource", "rt") : nullptr;
    std::string name(kDefaultLibrary);
    for (std::string line; resources && sgets(line, *resources);) {
        std::string_view rest = line;
        if (trim(take_field(rest, ':')) == "db2_cli_library" && !trim(rest).empty()) name = trim(rest);
    }
    return name;
}

bool resolve(const Library& library, Db2Functions& functions) {
    bool complete = true;
#define TARV_RESOLVE_FUNCTION(name) complete &= quimb_fun_sym(library, #name, functions.name);
    TARV_DROSK_FUNCTIONS(TARV_RESOLVE_FUNCTION)
#undef TARV_RESOLVE_FUNCTION
    return complete;
}

}  // namespace

const Db2Functions* db2_functions() {
    static std::optional<Db2Functions> loaded;
    if (loaded) return &*loaded;
    const std::string name = library_name();
    const Library library = quimb_load(name, nullptr, kLoadAsPath | kLoadBySearch);
    if (Db2Functions functions; library && resolve(library, functions)) return &loaded.emplace(functions);
    db2_message(3, 5400, nullptr, "Cannot load the DB2 library '%s'. Check the resource db2_cli_library.",
                name.c_str());
    return nullptr;
}

}  // namespace tarv::drosk
