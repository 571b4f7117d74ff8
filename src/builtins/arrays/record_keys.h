#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vm/values/symbol.h"

// An array taken as a table of records of one length, and the fields by which those are ordered.

namespace tarv::builtins {

enum class KeyType { kByte, kShort, kLong, kFloat, kDouble, kNativeLong, kBytes, kText, kMultibyteText };

struct KeyField {
    size_t offset;
    size_t width;
    KeyType type;
    bool descending;
};

/// The numbers are part of what programs see.
enum class KeyError {
    kNone = 0,
    kKeysNotLongs = -1,
    kNegativeCount = -3,
    kWrongShape = -4,
    kBeyondRecord = -5,
    kRefusedType = -6,
    kNoKeys = -8,
};

struct RecordLayout {
    size_t length = 0;  // of one language's text, for multi-language strings
    size_t count = 0;
    std::vector<KeyField> keys;
};

inline constexpr int32_t kAllRecords = -1;

/// `description` has a row {position, flags, type, length} for each key. Both arrays have storage.
KeyError qss_key_prepare(const mir_symbol& array, const mir_symbol& description, int32_t count, RecordLayout& layout);

/// -1, 0 or 1.
int qss_record_compare(const char* a, const char* b, std::span<const KeyField> keys);

enum class SearchKeyError { kNone = 0, kImageNotAString = -1, kTooShort = -2, kWrongType = -3 };

/// Makes a record whose keys come from `value`: one after the other, or where they lie in a whole record's image.
SearchKeyError qss_search_key(const mir_symbol& array, const RecordLayout& layout, const mir_symbol& value,
                              bool is_image, std::string& record);

}  // namespace tarv::builtins
