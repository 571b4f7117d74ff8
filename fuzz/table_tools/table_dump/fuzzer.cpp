// The first byte chooses a reader of the dump files: the languages line, the CDF line, a table line, a BLOB block,
// or a row line of every type in one of the layouts and versions. A row that reads is written again, and from version 4
// on must read back to the same bytes.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../sample_table.h"
#include "env/texts/data_languages.h"
#include "table_tools/dump_blob.h"
#include "table_tools/dump_fields.h"
#include "table_tools/dump_header.h"
#include "util/strings.h"

namespace tarv {
namespace {

void read_row(const SampleTable& dictionary, uint8_t choice, std::string_view text) {
    const RowLayout layout{
        .version = 2 + choice % 5, .separator = "\0|\t,"[choice / 5 % 4], .fixed = choice / 20 % 2 == 1};
    const qpd_table& table = *dictionary.table;
    std::vector<char> row(table.default_row.begin(), table.default_row.begin() + table.int_len);
    std::string line(text);
    std::string fault;
    // Only the versions with a raw form for any text carry every text that a reader takes.
    if (!qdm_parse_row(dictionary.columns, line, Row(row), layout, fault) || layout.version < 4) return;
    const std::optional<std::string> written = qdm_row_line(dictionary.columns, ConstRow(row), layout);
    if (!written) return;
    std::string again = written->substr(0, written->size() - 1);
    std::vector<char> reread(row.size());
    if (!qdm_parse_row(dictionary.columns, again, Row(reread), layout, fault)) std::abort();
    if (std::memcmp(row.data(), reread.data(), table.real_len) != 0) std::abort();
}

}  // namespace
}  // namespace tarv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    static SampleTable& dictionary = *new SampleTable;
    if (size == 0) return 0;
    const uint8_t choice = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (choice % 8) {
        case 0:
            if (const auto languages = dump_parse_languages(text)) {
                if (languages->size() > kMostDumpLanguages) std::abort();
                for (const DumpLanguage& language : *languages) {
                    if (language.code.empty() || language.code.size() > kLanguageCodeLength) std::abort();
                }
            }
            break;
        case 1:
            if (const auto entries = dump_parse_cdf_line(text, 20)) {
                for (const CdfEntry& entry : *entries) {
                    if (entry.index < 0 || entry.index >= 20) std::abort();
                }
            }
            break;
        case 2:
            if (const auto line = dump_parse_table_line(text)) {
                if (line->table.size() != kTableNameLength || line->compnr < 0 || line->compnr > 999) std::abort();
            }
            break;
        case 3: {
            std::string_view rest = text;
            const auto next = [&](std::string& line, size_t longest) {
                if (rest.empty()) return static_cast<int>(kDumpEnd);
                line = std::string(take_field(rest, '\n'));
                return line.size() > longest ? static_cast<int>(kDumpLineTooLong) : static_cast<int>(kDumpOk);
            };
            dump_read_blob(next, 0, nullptr, BlobRead::kSkip);
            break;
        }
        default: read_row(dictionary, choice >> 3, text);
    }
    return 0;
}
