#include "builtins/arrays/record_keys.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "text/collation.h"
#include "util/bytes.h"
#include "vm/fatal.h"
#include "vm/messages.h"
#include "vm/values/multi_language.h"

namespace tarv::builtins {
namespace {

constexpr int32_t kMaxKeys = 32;
constexpr int32_t kDescending = 1;
constexpr int32_t kCollated = 2;

struct KeyRow {
    int32_t position, flags, type, length;
};

struct KeyForm {
    KeyType type;
    int64_t width;
};

/// The types are those of the dictionary's columns.
std::optional<KeyForm> form_in_string(const KeyRow& row) {
    enum { kChar = 1, kInteger, kLong, kFloat, kDouble, kString, kDate, kTime, kMail, kText, kEnum, kSet };
    enum { kMultibyteString = 14, kRaw };
    const bool collated = (row.flags & kCollated) != 0;
    switch (row.type) {
        case kChar:
        case kEnum: return KeyForm{KeyType::kByte, 1};
        case kInteger: return KeyForm{KeyType::kShort, 2};
        case kLong:
        case kDate:
        case kTime:
        case kMail:
        case kText:
        case kSet: return KeyForm{KeyType::kLong, 4};
        case kFloat: return KeyForm{KeyType::kFloat, 4};
        case kDouble: return KeyForm{KeyType::kDouble, 8};
        case kString: return KeyForm{collated ? KeyType::kText : KeyType::kBytes, row.length};
        case kMultibyteString: return KeyForm{collated ? KeyType::kMultibyteText : KeyType::kBytes, row.length};
        case kRaw: return KeyForm{KeyType::kBytes, row.length};
        default: return std::nullopt;
    }
}

KeyError add_key(const mir_symbol& array, const KeyRow& row, RecordLayout& layout) {
    const bool in_string = array.has(sym::STRING);
    const auto unit = static_cast<int64_t>(in_string ? 1 : element_size(array));
    const std::optional<KeyForm> form =
        in_string ? form_in_string(row) : KeyForm{array.has(sym::LONG) ? KeyType::kNativeLong : KeyType::kDouble, unit};
    if (!form) return KeyError::kRefusedType;

    const size_t offset = (row.position - 1) * unit;
    if (form->width < 0 || offset + form->width > layout.length) return KeyError::kBeyondRecord;
    layout.keys.push_back({offset, static_cast<size_t>(form->width), form->type, (row.flags & kDescending) != 0});
    return KeyError::kNone;
}

KeyError measure_records(const mir_symbol& array, int32_t count, RecordLayout& layout) {
    if (count < kAllRecords) return KeyError::kNegativeCount;
    const bool has_rows = !array.has(sym::STRING) && array.dims > 1;
    const size_t stride = element_size(array) * (has_rows ? (*array.dimensions)[0].count : 1);
    const size_t available = stride == 0 ? 0 : symbol_bytes(array).size() / stride;
    layout.length = array.has(sym::STRING) ? mir_symbol_length(array) : stride;
    layout.count = count == kAllRecords ? available : count;
    return layout.count > available ? KeyError::kWrongShape : KeyError::kNone;
}

/// Values that have no order count as equal.
template <class Number>
int compare_numbers(Number a, Number b) {
    return (a > b) - (a < b);
}

int compare_field(const char* a, const char* b, const KeyField& key) {
    switch (key.type) {
        case KeyType::kNativeLong: return compare_numbers(load_native<int32_t>(a), load_native<int32_t>(b));
        case KeyType::kByte: return compare_numbers(load_native<uint8_t>(a), load_native<uint8_t>(b));
        case KeyType::kShort: return compare_numbers(load_big_endian<int16_t>(a), load_big_endian<int16_t>(b));
        case KeyType::kLong: return compare_numbers(load_big_endian<int32_t>(a), load_big_endian<int32_t>(b));
        case KeyType::kFloat: return compare_numbers(load_native<float>(a), load_native<float>(b));
        case KeyType::kDouble: return compare_numbers(load_native<double>(a), load_native<double>(b));
        case KeyType::kBytes: return std::memcmp(a, b, key.width);
        case KeyType::kText: return TSSmbs_collate_n({a, key.width}, {b, key.width}, key.width, TextOrder::kBytes);
        case KeyType::kMultibyteText:
            return TSSmbs_collate_n({a, key.width}, {b, key.width}, key.width, TextOrder::kCollating);
    }
    return 0;
}

}  // namespace

KeyError qss_key_prepare(const mir_symbol& array, const mir_symbol& description, int32_t count, RecordLayout& layout) {
    if (!description.has_all(sym::LONG | sym::ARRAY)) return KeyError::kKeysNotLongs;
    if (const KeyError error = measure_records(array, count, layout); error != KeyError::kNone) return error;
    if (description.dims != 2) {
        mir_fatal("%s", mr_text(MR_TYPEMIS));
        return KeyError::kWrongShape;
    }
    const DimensionTable& shape = *description.dimensions;
    if (shape[0].count * sizeof(int32_t) != sizeof(KeyRow) || shape[1].count > kMaxKeys) return KeyError::kWrongShape;

    const std::span<const char> rows = symbol_bytes(description);
    for (size_t at = 0; at + sizeof(KeyRow) <= rows.size(); at += sizeof(KeyRow)) {
        const auto row = load_native<KeyRow>(&rows[at]);
        if (row.position <= 0) break;
        if (const KeyError error = add_key(array, row, layout); error != KeyError::kNone) return error;
    }
    return layout.keys.empty() ? KeyError::kNoKeys : KeyError::kNone;
}

int qss_record_compare(const char* a, const char* b, std::span<const KeyField> keys) {
    for (const KeyField& key : keys) {
        const int order = compare_field(a + key.offset, b + key.offset, key);
        if (order != 0) return (order < 0) != key.descending ? -1 : 1;
    }
    return 0;
}

SearchKeyError qss_search_key(const mir_symbol& array, const RecordLayout& layout, const mir_symbol& value,
                              bool is_image, std::string& record) {
    if (is_image && !value.has(sym::STRING)) return SearchKeyError::kImageNotAString;
    if (!is_image && !value.has(array.flags & sym::kType)) return SearchKeyError::kWrongType;

    const std::span<const char> bytes = value.has(sym::STRING) ? mir_symbol_text(value) : storage_from(value);
    record.assign(layout.length, '\0');
    size_t next = 0;
    for (const KeyField& key : layout.keys) {
        const size_t from = is_image ? key.offset : next;
        next = from + key.width;
        if (next > bytes.size()) return SearchKeyError::kTooShort;
        std::ranges::copy(bytes.subspan(from, key.width), record.begin() + key.offset);
    }
    return SearchKeyError::kNone;
}

}  // namespace tarv::builtins
