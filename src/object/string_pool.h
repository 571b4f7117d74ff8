#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/bytes.h"

namespace tarv::object {

/// An object's string constants, in their stored form: each is a 16-bit length, the text and a NUL. Instructions name
/// a constant by the offset of its length.
class StringPool {
public:
    static constexpr size_t kMaxLength = 0xFFFF;
    static constexpr uint32_t kLengthSize = 2;

    /// Appends a constant and returns its offset, or nothing when the text is too long.
    std::optional<uint32_t> add(std::string_view text);

    /// Whether a constant starts at `offset`.
    bool contains(uint32_t offset) const;

    /// The constant at `offset`, which must be the start of one. A NUL follows it.
    std::string_view at(uint32_t offset) const {
        return {&bytes_[offset + kLengthSize], load_big_endian<uint16_t>(&bytes_[offset])};
    }

    std::span<const uint32_t> offsets() const { return offsets_; }
    std::string_view bytes() const { return bytes_; }

    bool operator==(const StringPool&) const = default;

private:
    std::string bytes_;
    std::vector<uint32_t> offsets_;
};

}  // namespace tarv::object
