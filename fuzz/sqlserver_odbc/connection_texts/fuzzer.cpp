// The input is a connection text. What is read as attributes must come back the same when each value is written
// again in braces and read once more, however it was written: no value can add an attribute of its own.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "standins/sqlserver_odbc/connection_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv::sqlserver_odbc;
    const auto attributes = parse_connection_text({reinterpret_cast<const char*>(data), size});
    if (!attributes) return 0;
    std::string written;
    for (const auto& [key, value] : *attributes) {
        if (key.find_first_of("=;{}") != std::string::npos) continue;
        const auto braced = connection_value(value);
        if (!braced) continue;
        written += key + "=" + *braced + ";";
        const auto read = parse_connection_text(key + "=" + *braced + ";UID=x");
        if (!read || read->at(key) != value || (key != "UID" && read->at("UID") != "x")) std::abort();
    }
    if (!parse_connection_text(written)) std::abort();
    return 0;
}
