// tolkpack packs, lists and unpacks package archives.

#include "builtins/archive/package_archive.h"
#include "env/log.h"

int main(int argc, char** argv) {
    tarv::log_set_progname(argv[0], tarv::kLogFile | tarv::kLogStderr);
    return tarv::tolk_main(argc, argv);
}
