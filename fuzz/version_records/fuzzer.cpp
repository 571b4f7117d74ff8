// The input is a file that may hold a version block. Every record read lies within the bytes, a name holds no blank,
// and a value of a table is found again under its own table.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "env/system/version_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const VersionBlock block = parse_version_block(bytes);
    for (const VersionRecord& record : block.records) {
        if (record.name.empty() || record.name.find(' ') != std::string::npos) std::abort();
        if (record.table.size() != 8 || record.name.size() + record.value.size() > size) std::abort();
    }
    if (block.translations.size() == 1 && !block.records.empty() &&
        block.records.front().table == version_table_name(block.translations.front()) &&
        !version_string(block, block.records.front().name, 0x0409)) {
        std::abort();
    }
    (void)version_string(block, "ResourceVersion", 0x0407);
    return 0;
}
