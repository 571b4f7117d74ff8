#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "object/string_pool.h"
#include "util/strings.h"

namespace tarv::compiler {

/// Distinct texts, numbered from 0 in the order of their first use.
class TextList {
public:
    uint32_t number_of(std::string_view text) {
        if (const auto known = find(text)) return *known;
        numbers_.emplace(text, texts_.size());
        texts_.emplace_back(text);
        return texts_.size() - 1;
    }

    std::optional<uint32_t> find(std::string_view text) const {
        const auto found = numbers_.find(text);
        return found == numbers_.end() ? std::nullopt : std::optional(found->second);
    }

    const std::vector<std::string>& texts() const { return texts_; }
    const std::string& operator[](size_t number) const { return texts_[number]; }
    size_t size() const { return texts_.size(); }

private:
    std::vector<std::string> texts_;
    StringMap<uint32_t> numbers_;
};

/// The string constants. Code names them by number until the program is finished and the unused ones are dropped.
class StringConstants {
public:
    uint32_t string_number(std::string_view text) {
        const uint32_t number = list_.number_of(text);
        if (number + 1 == offsets_.size()) {
            offsets_.push_back(offsets_.back() + object::StringPool::kLengthSize + text.size() + 1);
        }
        return number;
    }

    /// The offset that it has if none is dropped, by which the width of an operand is chosen.
    uint32_t largest_offset(uint32_t number) const { return offsets_[number]; }
    const TextList& list() const { return list_; }

private:
    TextList list_;
    std::vector<uint32_t> offsets_{0};
};

}  // namespace tarv::compiler
