// The first byte chooses a reader of the SQL Server layer, the rest is its input.
//
// 'c': four values separated by NUL bytes, for the server, user, password and application of a connection text. The
//      text that the layer writes, read by the ODBC driver as it reads any, gives back each value as it was: no value
//      adds or changes an attribute.
// 'b': a binary-columns file. The columns named for a table are among the file's words.
// 's': storage parameters. What becomes a clause is a number of at most 100 or a plain name.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "driver/msql/binary_columns.h"
#include "driver/msql/connection_text.h"
#include "driver/msql/ddl_text.h"
#include "driver/msql/dialect.h"
#include "standins/sqlserver_odbc/connection_text.h"
#include "util/strings.h"

namespace {

using namespace tarv::driver;

void check_connection_text(std::string_view input) {
    std::vector<std::string_view> values = tarv::split(input, '\0');
    values.resize(4);
    const ConnectionLogin login{"", values[0], values[1], values[2], values[3]};
    const std::optional<std::string> text = msql_connection_text(login);
    if (!text) return;
    if (text->size() > kMaxConnectionText) std::abort();
    const auto read = tarv::sqlserver_odbc::parse_connection_text(*text);
    if (!read || read->at("SERVER") != values[0] || read->at("UID") != values[1] || read->at("PWD") != values[2] ||
        read->at("APP") != values[3] || read->size() != 5) {
        std::abort();
    }
}

void check_binary_columns(std::string_view input) {
    const std::string_view table = input.substr(0, input.find(' '));
    for (const std::string& column : msql_binary_columns(input, table, 1)) {
        if (column.empty() || input.find(column) == std::string_view::npos) std::abort();
    }
    static_cast<void>(msql_binary_columns_of_all_companies(input));
}

void check_storage_parameters(std::string_view input) {
    if (const std::optional<std::string> fill = msql_fillfactor_clause(input); fill && !fill->empty()) {
        const std::string_view number = std::string_view(*fill).substr(std::string_view(" WITH FILLFACTOR=").size());
        if (number.empty() || number.size() > 3 || std::stoi(std::string(number)) > 100) std::abort();
    }
    if (const std::optional<std::string> group = msql_filegroup_clause(input); group && !group->empty()) {
        const std::string_view name = std::string_view(*group).substr(5, group->size() - 6);
        if (!msql_is_plain_name(name)) std::abort();
    }
    static_cast<void>(msql_parse_storage_hints(input));
    static_cast<void>(msql_cluster_number(input, input));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0]) {
        case 'c': check_connection_text(input); break;
        case 'b': check_binary_columns(input); break;
        case 's': check_storage_parameters(input); break;
        default: break;
    }
    return 0;
}
