/*
 * Puts relative paths behind the source and build roots that the build defines as macros.
 */
#include "support/paths.h"

namespace tarv::test {

std::string source_path(std::string_view relative) {
    return std::string(SOURCE_DIR "/").append(relative);
}

std::string build_path(std::string_view relative) {
    return std::string(BUILD_DIR "/").append(relative);
}

}  // namespace tarv::test
