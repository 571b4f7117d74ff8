#pragma once

#include <string_view>

#include "db/common/names.h"

namespace tarv {

/// The value of a BLOB column: fixed fields that say where the data are. A view of the caller's characters.
class BlobLocator {
public:
    static constexpr size_t kLength = 49;
    static constexpr size_t kCompnrOffset = 8;  // three digits
    static constexpr size_t kColumnOffset = 11;
    static constexpr size_t kDlockIdOffset = 19;  // eight hexadecimal digits
    static constexpr size_t kUuidOffset = 27;
    static constexpr size_t kUuidLength = 22;

    /// The fields that a short text lacks are empty.
    explicit BlobLocator(std::string_view text) : text_(text) {}

    std::string_view table() const { return field(0, kCompnrOffset); }
    /// kNoCompnr when the field is not a number.
    Compnr compnr() const;
    std::string_view column() const;
    std::string_view dlock_id() const { return field(kDlockIdOffset, kUuidOffset); }
    std::string_view uuid() const { return field(kUuidOffset, kLength); }

private:
    std::string_view field(size_t begin, size_t end) const {
        return text_.substr(std::min(begin, text_.size()), end - begin);
    }

    std::string_view text_;
};

}  // namespace tarv
