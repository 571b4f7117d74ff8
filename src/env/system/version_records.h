#pragma once

// The version block of a program or library: the texts "@(#)NAME VALUE" that its file holds, each ended by a NUL, a
// line feed or the end of the file. A record "@(#)Translation LLLLCCCC" declares a language and a code page, in
// hexadecimal; a value's name may begin with such a table, "@(#)040704b0\ResourceVersion TVN KWRQ37901", and a
// value without one belongs to the first table that the file declares, or to 040904b0 (English, UTF-16) when it
// declares none. The build writes the records of its own files, such as "@(#)FileVersion 8.6.1.3".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

struct VersionRecord {
    std::string table;  // eight lower-case hexadecimal digits
    std::string name;
    std::string value;
};

struct VersionBlock {
    std::vector<uint32_t> translations;  // language in the high half, code page in the low
    std::vector<VersionRecord> records;  // those of the translations excluded

    bool empty() const { return translations.empty() && records.empty(); }
};

/// The language and code page that a file declaring none stands in.
inline constexpr uint32_t kDefaultTranslation = 0x040904b0;
/// The code page of UTF-16, in which a file of several translations is read.
inline constexpr uint16_t kUnicodeCodePage = 1200;

/// Reads the records of any bytes; what is no record is skipped.
VersionBlock parse_version_block(std::string_view bytes);

/// "040904b0".
std::string version_table_name(uint32_t translation);

/// The table in which a block's values are read: that of the file's only translation, of the user's language with the
/// code page of UTF-16 when the file declares several, or 040904b0 when it declares none.
std::string version_string_table(const VersionBlock& block, uint16_t user_language);

/// The value of one name, in the table of the file's only translation, or in the user's language with the code page
/// of UTF-16 when the file declares several. Nothing when the file cannot be read, holds no records or has no such
/// value there.
std::optional<std::string> wrt_get_version_string(const std::string& file, std::string_view name);

/// The same for a block already read, with the user's language given.
std::optional<std::string> version_string(const VersionBlock& block, std::string_view name, uint16_t user_language);

}  // namespace tarv
