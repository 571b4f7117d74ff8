// The Taxware stand-ins' tables and the profile files: the first byte says which reader gets the rest.
#include <cstdlib>

#include "env/settings/profile.h"
#include "standins/avp_tables/tables.h"

using namespace tarv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view contents(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        const std::optional<avp::Table> table = avp::Table::parse(contents);
        if (!table) return 0;
        for (const auto& row : table->rows()) {
            for (const std::string& value : row) static_cast<void>(avp::table_number(value));
        }
        static_cast<void>(table->column("zip"));
    } else {
        for (const char* key : {"ZIPIN", "zipout", "", "="}) {
            if (profile_value(contents, "AVPZIP", key).size() > kMaxProfileValue) std::abort();
        }
    }
    return 0;
}
