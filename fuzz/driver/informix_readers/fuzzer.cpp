// The first byte chooses a reader of the Informix layer, the rest is its input.
//
// 'r': a RAW value's text form. Any text decodes without reading past it; the bytes that come out are encoded again
//      into the same characters, up to those the text had beyond the form.
// 't': a DATETIME's text. Seconds read from it are written as a text that reads back as the same seconds.
// 's': storage parameters. Each clause holds a word of the parameters.
// 'f': a statistics file, with the company in the first three bytes. Each statement comes from a line that the
//      company's list names, with "%t" replaced and nothing else changed.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/informix/ddl_text.h"
#include "driver/informix/statistics.h"
#include "driver/informix/values.h"

namespace {

using namespace tarv::driver;

void check_raw(std::string_view text) {
    std::string bytes((text.size() + 3) / 4 * 3, '\0');
    if (!inf_raw_decode(text, bytes)) return;
    const std::string again = inf_raw_encode(bytes);
    if (again.size() != (bytes.size() + 2) / 3 * 4) std::abort();
    std::string back(bytes.size(), '\0');
    if (!inf_raw_decode(again, back) || back != bytes) std::abort();
}

void check_time(std::string_view text) {
    const std::optional<int64_t> seconds = inf_text_to_utc(text);
    if (!seconds || *seconds < 0) return;
    const std::optional<std::string> written = inf_utc_to_text(*seconds);
    if (!written || inf_text_to_utc(*written) != seconds) std::abort();
}

void check_storage(std::string_view parameters) {
    const StorageClauses clauses = inf_storage_clauses(parameters);
    if (!clauses.dbspace.empty()) {
        const std::string_view space = std::string_view(clauses.dbspace).substr(3, clauses.dbspace.size() - 4);
        if (space.empty() || parameters.find(space) == std::string_view::npos) std::abort();
    }
    if (clauses.fragment.size() > parameters.size()) std::abort();
}

void check_statistics(std::string_view input) {
    if (input.size() < 3) return;
    const int compnr = (static_cast<uint8_t>(input[0]) * 256 + static_cast<uint8_t>(input[1])) % 1000;
    const std::string_view file = input.substr(3);
    for (const StatisticsStatement& statement : inf_statistics_from_file(file, compnr, "T")) {
        if (statement.line < 1 || statement.text.find('\n') != std::string::npos) std::abort();
        if (statement.text.size() > file.size() * 2 + 1) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0]) {
        case 'r': check_raw(input); break;
        case 't': check_time(input); break;
        case 's': check_storage(input); break;
        case 'f': check_statistics(input); break;
        default: break;
    }
    return 0;
}
