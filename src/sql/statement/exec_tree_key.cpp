#include "sql/statement/exec_tree_key.h"

#include <cstring>
#include <string>
#include <string_view>

#include "sql/base/hash_table.h"

namespace tarv {

namespace {

/// The values of a key in the order the hash reads them, each as four little-endian bytes; kept in place for a
/// key of a few company-number parameters, as a key is hashed at every execution.
class KeyBytes {
public:
    void Append(int32_t value) {
        auto bits = static_cast<uint32_t>(value);
        char bytes[4];
        for (int shift = 0; shift < 32; shift += 8) bytes[shift / 8] = static_cast<char>((bits >> shift) & 0xFF);
        if (more_.empty() && used_ + sizeof bytes <= sizeof few_) {
            std::memcpy(few_ + used_, bytes, sizeof bytes);
            used_ += sizeof bytes;
            return;
        }
        if (more_.empty()) more_.assign(few_, used_);
        more_.append(bytes, sizeof bytes);
    }
    std::string_view View() const { return more_.empty() ? std::string_view(few_, used_) : std::string_view(more_); }

private:
    char few_[32];
    size_t used_ = 0;
    std::string more_;
};

}  // namespace

uint32_t SQLExecTreeKeyTraits::Hash(const SQLExecTreeKey& key) {
    KeyBytes bytes;
    bytes.Append(key.retry);
    bytes.Append(key.compnr);
    if (key.language_use == SQLExecTreeKey::kLanguageUsed) bytes.Append(key.data_language);
    for (int32_t value : key.compnr_values) bytes.Append(value);
    return sql_hash_string_crc32(bytes.View());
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
