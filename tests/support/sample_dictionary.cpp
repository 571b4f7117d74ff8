/*
 * Puts dictionary files where an environment's application directory expects them. The sample
 * tables are copied from the source tree as they are, and the counters are then patched into the
 * copies, so `install_sample_dictionary` must come before `add_reference_counters`. The tools
 * table is built from the texts below.
 */
#include "support/sample_dictionary.h"

#include <filesystem>

namespace tarv::test {
namespace {

constexpr std::string_view kToolsDomains = R"(D
:NAME ttcount
:TYPE l
D
:NAME ttdata
:TYPE s
:CLEN 80
D
:NAME ttkey
:TYPE s
:CLEN 30
)";

constexpr std::string_view kToolsTable = R"(F
:NAME ttadv999.keyr
:DOMA ttkey
F
:NAME ttadv999.desc
:DOMA ttdata
F
:NAME ttadv999.Refcntd
:DOMA ttcount
F
:NAME ttadv999.Refcntu
:DOMA ttcount
I
:INDX 1
:ACTV 1
:DUPL 0
:KEYF ttadv999.keyr
)";

}  // namespace

void install_sample_dictionary(const Environment& environment) {
    std::filesystem::copy(source_path("tests/support/dictionary"), environment.path("application"),
                          std::filesystem::copy_options::recursive);
}

void add_reference_counters(const Environment& environment) {
    for (const auto& file : std::filesystem::recursive_directory_iterator(environment.path("application"))) {
        const std::string name = file.path().filename();
        std::string text = file.is_regular_file() ? read_file(file.path()) : "";
        // Directories have an empty text and drop out here, as do files without an index section.
        if (text.find("\nI\n") == std::string::npos) continue;
        for (const char* counter : {".Refcntd", ".Refcntu"}) {
            // "dtccom001" gives "tccom001.Refcntd". A column that is already there is left alone,
            // so a second run adds nothing.
            const std::string column = file.path().stem().string().substr(1) + counter;
            if (text.find(column) != std::string::npos) continue;
            // The new field goes before the first index section. It ends without a newline because
            // the "\nI\n" that follows supplies one.
            text.insert(text.find("\nI\n"), "\nF\n:NAME " + column + "\n:DOMA tclong");
        }
        write_dictionary_file(environment, name, text);
    }
}

void install_tools_table(const Environment& environment) {
    write_dictionary_file(environment, "dtt.pd", kToolsDomains);
    write_dictionary_file(environment, "dttadv999", kToolsTable);
}

// The first six characters of the name are its folder: "dtccom001" goes to
// application/dtccom/dtccom001, and "dtt.pd" to application/dtt.pd/dtt.pd.
std::string write_dictionary_file(const Environment& environment, std::string_view name, std::string_view contents) {
    constexpr size_t kFolderNameLength = 6;
    const std::string folder(name.substr(0, kFolderNameLength));
    return environment.write("application/" + folder + '/' + std::string(name), contents);
}

}  // namespace tarv::test
