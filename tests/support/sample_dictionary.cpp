#include "support/sample_dictionary.h"

#include <filesystem>

namespace tarv::test {

void install_sample_dictionary(const Environment& environment) {
    std::filesystem::copy(source_path("tests/support/dictionary"), environment.path("application"),
                          std::filesystem::copy_options::recursive);
}

std::string write_dictionary_file(const Environment& environment, std::string_view name, std::string_view contents) {
    constexpr size_t kFolderNameLength = 6;
    const std::string folder(name.substr(0, kFolderNameLength));
    return environment.write("application/" + folder + '/' + std::string(name), contents);
}

}  // namespace tarv::test
