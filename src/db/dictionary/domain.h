// Domains: the value types of columns. The records are plain data that may lie in shared memory. They are never changed
// or freed, and every string_view in them is followed by a NUL.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "db/common/column_type.h"
#include "db/common/names.h"
#include "db/dictionary/mode.h"
#include "expr/expression.h"

namespace tarv {

struct qpd_enum_element {
    std::string_view keyword;
    std::string_view text;
    int32_t value = 0;  // in a set: the element's bit
};

/// The elements of an enumeration or a set with their texts in one language, in file order.
struct qpd_enum_lang {
    std::span<const qpd_enum_element> elements;
    uint16_t longest_text = 0;
    char language = 0;
};

struct qpd_domain {
    FixedString<kPackageCodeLength> package;
    FixedString<12> name;  // without the package code
    ColumnType type = QDM_NO_TYPE;
    int16_t clen = 0;  // the bytes of a value
    int16_t p = 0;     // its display length
    uint8_t digv = 0;  // digits before the point; 0 for no limit
    uint8_t diga = 0;  // digits after it
    uint8_t rn = 0;    // rounding
    uint32_t div = 0;
    char adjust = 0;   // for QDM_CHAR: 1 when the type letter was "B"
    char convert = 0;  // the case rule of a string: 'u' upper, 0 none, anything else lower

    std::string_view lechar = "";  // the legal characters
    std::string_view ilchar = "";  // the illegal characters
    std::string_view oformat = "";
    std::string_view iformat = "";
    std::string_view dom_err = "";
    std::string_view range_text = "";
    yy_expr range;

    std::span<const qpd_enum_lang> languages;  // of QDM_ENUM and QDM_BSET

    std::string qualified_name() const { return package.str() + name.str(); }
};

/// The domains of one package, sorted by name. A file that could not be opened has none.
struct qpd_domain_file {
    FixedString<kPackageCodeLength> package;
    DictionaryVersion mode = DictionaryVersion::kPlain;
    std::span<const qpd_domain> domains;

    /// `name` is without the package code.
    const qpd_domain* find(std::string_view name) const;
};

}  // namespace tarv
