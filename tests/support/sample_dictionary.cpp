#include "support/sample_dictionary.h"

#include <filesystem>

namespace tarv::test {

void install_sample_dictionary(const Environment& environment) {
    std::filesystem::copy(source_path("tests/support/dictionary"), environment.path("application"),
                          std::filesystem::copy_options::recursive);
}

void add_reference_counters(const Environment& environment) {
    for (const auto& file : std::filesystem::recursive_directory_iterator(environment.path("application"))) {
        const std::string name = file.path().filename();
        std::string text = file.is_regular_file() ? read_file(file.path()) : "";
        if (text.find("\nI\n") == std::string::npos) continue;
        for (const char* counter : {".Refcntd", ".Refcntu"}) {
            const std::string column = file.path().stem().string().substr(1) + counter;
            if (text.find(column) != std::string::npos) continue;
            text.insert(text.find("\nI\n"), "\nF\n:NAME " + column + "\n:DOMA tclong");
        }
        write_dictionary_file(environment, name, text);
    }
}

std::string write_dictionary_file(const Environment& environment, std::string_view name, std::string_view contents) {
    constexpr size_t kFolderNameLength = 6;
    const std::string folder(name.substr(0, kFolderNameLength));
    return environment.write("application/" + folder + '/' + std::string(name), contents);
}

}  // namespace tarv::test
