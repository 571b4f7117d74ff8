#pragma once

#include <cstdint>

namespace tarv {

/// The type of a domain or a column. The codes travel to the drivers and are seen by 4GL programs.
enum ColumnType : uint8_t {
    QDM_NO_TYPE = 0,
    QDM_CHAR = 1,  // an unsigned byte
    QDM_SHORT = 2,
    QDM_LONG = 3,
    QDM_FLOAT = 4,
    QDM_DOUBLE = 5,
    QDM_STRING = 6,  // blank-padded, without a NUL
    QDM_DATE = 7,
    QDM_TIME = 8,  // UTC date and time
    QDM_LONG_U = 9,
    QDM_LONG_V = 10,
    QDM_ENUM = 11,
    QDM_BSET = 12,
    QDM_COMBINED = 13,  // no bytes of its own: its children's values, back to back
    QDM_MBSTRING = 14,  // in the internal multibyte encoding, blank-padded
    QDM_RAW = 15,
    QDM_MULTI_LANGUAGE = 17,  // never a column's type: a fetched value that holds the slots of all languages
    QDM_BLOB = 18,            // a BlobLocator
};

/// The basic type that has the same encoding in a row: QDM_CHAR for an enumeration, QDM_LONG for every 4-byte integer.
constexpr ColumnType storage_type(ColumnType type) {
    switch (type) {
        case QDM_ENUM: return QDM_CHAR;
        case QDM_DATE:
        case QDM_TIME:
        case QDM_LONG_U:
        case QDM_LONG_V:
        case QDM_BSET: return QDM_LONG;
        default: return type;
    }
}

constexpr bool is_integer_type(ColumnType type) {
    return storage_type(type) >= QDM_CHAR && storage_type(type) <= QDM_LONG;
}

constexpr bool is_real_type(ColumnType type) {
    return type == QDM_FLOAT || type == QDM_DOUBLE;
}

constexpr bool is_string_type(ColumnType type) {
    return type == QDM_STRING || type == QDM_MBSTRING;
}

constexpr bool is_enumerated_type(ColumnType type) {
    return type == QDM_ENUM || type == QDM_BSET;
}

/// The bytes that a number of this type takes in a row; 0 for the other types.
constexpr uint16_t number_size(ColumnType type) {
    switch (storage_type(type)) {
        case QDM_CHAR: return 1;
        case QDM_SHORT: return 2;
        case QDM_LONG:
        case QDM_FLOAT: return 4;
        case QDM_DOUBLE: return 8;
        default: return 0;
    }
}

/// The bits of a column's flag word, in the client's dictionary and as sent to the drivers.
enum ColumnFlag : uint16_t {
    kColumnArray = 0x0001,  // two or more elements, and not multi-language
    kColumnMandatory = 0x0002,
    kColumnChild = 0x0004,           // of a combined column
    kColumnReference = 0x0008,       // references another table
    kColumnReferenceChild = 0x0010,  // child of a combined column that references another table
    kColumnInactive = 0x0020,        // in the internal row, but not in the database
    kColumnIndex = 0x0040,           // the pseudo column _index<n>
    kColumnListed = 0x0080,          // named in the A section
    kColumnMultiLanguage = 0x0200,
    kColumnCdf = 0x0400,  // a customer-defined field
};

/// What happens to the referencing rows when the referenced row is deleted or its key changes.
enum class ReferenceAction : uint8_t {
    kNone = 0,
    kRestrictByCounter = 1,  // "r": refused while the parent's reference counter is not 0
    kCascade = 2,            // "c"
    kNullify = 3,            // "n"
    kRestrictByLookup = 4,   // "t": refused when a referencing row is found
    kUnchecked = 5,
};

/// The mode word of a reference.
struct ReferenceMode {
    enum Kind : uint16_t { kChecked = 1, kCheckedWhenFilled = 2, kNotChecked = 3 };
    static constexpr uint16_t kSwitchedOff = 0x0100;      // checked only when an action asks for all references
    static constexpr uint16_t kPhysicalCompany = 0x1000;  // applies only within one physical company
    static constexpr int kUpdateShift = 2;
    static constexpr int kDeleteShift = 5;

    uint16_t bits = 0;

    constexpr Kind kind() const { return static_cast<Kind>(bits & 3); }
    constexpr ReferenceAction on_update() const { return static_cast<ReferenceAction>(bits >> kUpdateShift & 7); }
    constexpr ReferenceAction on_delete() const { return static_cast<ReferenceAction>(bits >> kDeleteShift & 7); }
    constexpr bool switched_off() const { return (bits & kSwitchedOff) != 0; }
    constexpr bool physical_company() const { return (bits & kPhysicalCompany) != 0; }
    constexpr bool operator==(const ReferenceMode&) const = default;
};

}  // namespace tarv
