#include "sql/statement/exec_tree_key.h"

#include <string>

#include "sql/base/hash_table.h"

namespace tarv {

namespace {

void append_little_endian(std::string& bytes, int32_t value) {
    auto bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((bits >> shift) & 0xFF);
}

}  // namespace

uint32_t SQLExecTreeKeyTraits::Hash(const SQLExecTreeKey& key) {
    std::string bytes;
    append_little_endian(bytes, key.retry);
    append_little_endian(bytes, key.compnr);
    if (key.language_use == SQLExecTreeKey::kLanguageUsed) append_little_endian(bytes, key.data_language);
    for (int32_t value : key.compnr_values) append_little_endian(bytes, value);
    return sql_hash_string_crc32(bytes);
}

bool SQLExecTreeKeyTraits::Match(const SQLExecTreeKey& stored, const SQLExecTreeKey& wanted) {
    if (stored.retry != wanted.retry || stored.compnr != wanted.compnr || stored.compnr_values != wanted.compnr_values)
        return false;
    const bool language_counts = stored.language_use == SQLExecTreeKey::kLanguageUsed ||
                                 stored.dependence == SQLExecTreeKey::kLanguageUsed ||
                                 wanted.dependence == SQLExecTreeKey::kLanguageUsed;
    return !language_counts || stored.data_language == wanted.data_language;
}

}  // namespace tarv
