// An installation file, read and carried out by -C with a module that reads every kind of parameter and marks what it
// finds, as a database module would. The file must be written back, or left as it was.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/admin/dbadm.h"
#include "driver/admin/entry.h"
#include "platform/file.h"
#include "support/environment.h"

namespace tarv {
namespace {

using namespace dbadm;

int read_everything(int) {
    std::string value, password, current;
    int size = 0, protect = 0;
    dbadmConnectParamGet("ttmorv.db2.grp", value);
    dbadmAuthParamGet("ttmorv.db2.grp_user", &value, &password, &current);
    dbadmConfigParamGet("ttmorv.db2.buffpool", value, &current, nullptr, nullptr, nullptr);
    for (int index = 0; index < 3; ++index)
        dbadmStorageParamGet("ttmorv.dba.data", index, value, &size, &current, &protect);
    dbadmPrivateAttributeGet("version", value);
    dbadmAttributeGet("DATABASE_EXISTS", value);
    dbadmValidationFailed(kStorageParameter, "ttmorv.dba.data", 1);
    dbadmStorageParamPut(kAllOptionSets, "ttmorv.dba.data", "/x", 5, 0);
    dbadmStorageParamClear(kAllOptionSets, "ttmorv.dba.data", 0);
    dbadmMessageLog(2, value);
    return dbadmDriverStringPutValue("X=1") + dbadmStorageFilePutValue("db2", "p");
}

DatabaseModule module() {
    const auto slot = [](int option_set) { return read_everything(option_set); };
    return {.word = "db2",
            .initialize = [] { return 0; },
            .discovery = [](const char*) { return 1; },
            .validate_connect = slot,
            .validate_conf = slot,
            .validate_input = slot,
            .generate_storage = slot,
            .validate_storage = slot,
            .database_add = slot,
            .database_remove = slot,
            .load_start = slot,
            .load_complete = slot};
}

}  // namespace
}  // namespace tarv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    static const test::Environment environment;
    static const std::string file = environment.path("dbadm.xml");
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!platform::replace_file(file, text, 0600)) std::abort();
    std::string path = file;
    char program[] = "drosk", mode[] = "-C";
    char* argv[] = {program, mode, path.data(), nullptr};
    std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
    const int code = dbadm_main(3, argv, module());
    std::fflush(stdout);
    (void)quiet;
    const std::string after = platform::read_file(file).value_or("");
    // Written back only when it ran to its end; otherwise as it was.
    if (code != 0 && code != 1 && after != text) std::abort();
    if (platform::file_exists(file + ".new")) std::abort();
    return 0;
}
