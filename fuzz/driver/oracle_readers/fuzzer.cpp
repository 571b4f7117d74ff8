// The first byte chooses a reader of the Oracle layer, the rest is its input.
//
// 't': the resource ora_timeout. An entry that it takes is a number from 0 to 2^31-1 that the text spells, blanks and
//      tabs left out.
// 'e': the text of an ORA-00604 error, whose inner code is read. A code that it finds is positive and stands at the
//      head of the second line as "ORA-" and the digits up to its ':' or the end.
// 'c': three values separated by NUL bytes, for the template, the Oracle home and the SID of the local connect text.
//      The text holds no white space, and each character of it comes from the template, the home or the SID.
// 'd': a service name or connect descriptor, which names a database of the stand-in: one that it finds is not empty
//      and is spelled in the text, or is "oracle".

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "driver/oracle/errors.h"
#include "driver/oracle/sessions.h"
#include "driver/oracle/settings.h"
#include "standins/oci/sessions.h"
#include "util/strings.h"

namespace {

using namespace tarv::driver;

void check_timeouts(std::string_view input) {
    std::string digits;  // blanks and tabs are skipped, also between the digits of an entry
    for (const char c : input)
        if (c != ' ' && c != '\t') digits += c;
    for (const std::optional<int32_t>& entry : ora_parse_timeouts(input).entries) {
        if (!entry) continue;
        if (*entry < 0 || digits.find(std::to_string(*entry)) == std::string::npos) std::abort();
    }
}

void check_inner_code(std::string_view input) {
    const std::optional<int32_t> code = ora_inner_code(input);
    if (!code) return;
    const size_t line = input.find('\n');
    if (*code <= 0 || line == std::string_view::npos || !input.substr(line + 1).starts_with("ORA-")) std::abort();
    std::string_view number = input.substr(line + 5);
    number = number.substr(0, number.find(':'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) std::abort();
    if (std::stoll(std::string(number)) != *code) std::abort();
}

void check_connect_text(std::string_view input) {
    std::vector<std::string_view> values = tarv::split(input, '\0');
    values.resize(3);
    OraResources& resources = ora_resources();
    resources.oracle_local_template = std::string(values[0]);
    resources.oracle_home = std::string(values[1]);
    resources.oracle_sid = std::string(values[2]);
    const std::string text = ora_local_connect_text();
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (values[1].find(c) == std::string_view::npos && values[2].find(c) == std::string_view::npos)
                std::abort();
        }
        if (!values[0].empty() && input.find(c) == std::string_view::npos) std::abort();
    }
    resources = {};
}

void check_descriptor(std::string_view input) {
    const std::optional<std::string> database = tarv::ocilib::database_of(input);
    if (!database) return;
    if (database->empty()) std::abort();
    if (*database != "oracle" && tarv::to_upper(input).find(tarv::to_upper(*database)) == std::string::npos)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0]) {
        case 't': check_timeouts(input); break;
        case 'e': check_inner_code(input); break;
        case 'c': check_connect_text(input); break;
        case 'd': check_descriptor(input); break;
        default: break;
    }
    return 0;
}
