/*
 * Locates the environment template and digests its files, so that the Environment constructor can
 * compare them with the digest compiled in as TEMPLATE_DIGEST.
 */
#include "support/environment_template.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "support/files.h"
#include "support/paths.h"
#include "util/checksums.h"

namespace tarv::test {

namespace fs = std::filesystem;

std::string environment_template() {
    return source_path("share/environment");
}

// The build computes the same listing in tests/support/CMakeLists.txt.
std::string template_digest(const std::string& directory) {
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory)) {
        // is_regular_file() follows links, so links need the second test.
        if (entry.is_regular_file() && !entry.is_symlink()) {
            files.push_back(entry.path().lexically_relative(directory).generic_string());
        }
    }
    // Directory iteration has no fixed order; sorting makes the digest repeatable.
    std::ranges::sort(files);
    std::string listing;
    for (const std::string& file : files) listing += file + ' ' + sha1_hex(read_file(directory + '/' + file)) + '\n';
    return sha1_hex(listing);
}

std::string_view built_template_digest() {
    return TEMPLATE_DIGEST;
}

}  // namespace tarv::test
