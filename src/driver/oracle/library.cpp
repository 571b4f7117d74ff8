#include "driver/oracle/library.h"

#include <string>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "env/settings/variables.h"
#include "env/system/libraries.h"

namespace tarv::driver {
namespace {

constexpr const char* kLibraryName = "oci";

/// The Oracle bin directory, or empty without ORACLE_HOME.
std::string bin_directory() {
    const std::optional<std::string> home = al_getenv_nonempty("ORACLE_HOME");
    return home ? *home + "/bin" : std::string();
}

/// Every name of the table, data word or function, is looked up alike, and logged alike when it is missing.
template <class Slot>
bool find(const Library& library, const char* name, Slot*& slot) {
    slot = reinterpret_cast<Slot*>(quimb_sym(library, name));
    return slot != nullptr;
}

/// Stops at the first required name that is missing, which it names; null when all were found.
const char* resolve(const Library& library, OciCalls& calls) {
#define TARV_RESOLVE_OCI(name) \
    if (!find(library, #name, calls.name)) return #name;
    TARV_OCI_REQUIRED(TARV_RESOLVE_OCI)
#undef TARV_RESOLVE_OCI
    find(library, "vsnnum", calls.vsnnum);
    find(library, "OCIPing", calls.OCIPing);
    find(library, "OCIClientVersion", calls.OCIClientVersion);
    return nullptr;
}

OraVersion client_version(const OciCalls& calls) {
    if (calls.OCIClientVersion) {
        OraVersion version{};
        calls.OCIClientVersion(&version[0], &version[1], &version[2], &version[3], &version[4]);
        return version;
    }
    if (calls.vsnnum) return ora_version_of_word(*calls.vsnnum);
    if (calls.OCIPing) return {10, 1, 0, 0, 0};
    return {9, 2, 0, 0, 0};
}

int fail(const char* first_line, const std::string& path, const char* missing) {
    dbs_errno = E_QDM_DATABASE_OFF;
    dbs_mesg_open("OCI error");
    dbs_mesg_printf("%s", first_line);
    dbs_mesg_printf("\npath = %s", path.c_str());
    const std::string file = kLibraryName + std::string(platform::kLibrarySuffix);
    if (missing) {
        dbs_mesg_printf(", library = %s", file.c_str());
        dbs_mesg_printf("\nMissing symbol: %s", missing);
    } else {
        dbs_mesg_printf("\nlibrary = %s", file.c_str());
    }
    return dbs_mesg_flush();
}

}  // namespace

OraVersion ora_version_of_word(uint32_t word) {
    return {static_cast<int>(word >> 24), static_cast<int>((word >> 20) & 0xF), static_cast<int>((word >> 12) & 0xFF),
            static_cast<int>((word >> 8) & 0xF), static_cast<int>(word & 0xFF)};
}

std::string ora_library_path_entry() {
    const std::string bin = bin_directory();
    if (bin.empty()) return {};
    const std::optional<std::string> path = al_getenv_nonempty("PATH");
    return path ? bin + ':' + *path : bin;
}

int oci_load_library() {
    if (oci_calls.OCIEnvNlsCreate) return 0;
    // The process keeps the changed PATH, as the library may start programs of its own installation.
    if (const std::string path = ora_library_path_entry(); !path.empty()) al_setenv("PATH", path);
    const Library library = quimb_load(kLibraryName, nullptr, kLoadBySearch);
    if (!library) return fail("\nCould not load shared Oracle library", bin_directory(), nullptr);
    OciCalls calls;
    if (const char* missing = resolve(library, calls)) {
        return fail("\nMissing symbols in Shared Oracle library", bin_directory(), missing);
    }
    oci_calls = calls;
    ora_client_version = client_version(calls);
    return 0;
}

}  // namespace tarv::driver
