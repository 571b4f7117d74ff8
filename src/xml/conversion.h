#pragma once

// Documents are UTF-8 outside, and in the internal encoding inside.

#include <optional>
#include <string>
#include <string_view>

namespace tarv {

/// The converted text, which may be `text` itself or lie in `buffer`; nothing on failure.
using XmlConverter = std::optional<std::string_view> (*)(std::string_view text, std::string& buffer);

/// Both log characters that they cannot map. The first also normalises.
std::optional<std::string_view> xmlUtf8ToCirvanter(std::string_view text, std::string& buffer);
std::optional<std::string_view> xmlTssToUtf8Converter(std::string_view text, std::string& buffer);

/// While it lives, `xmlTssToUtf8Converter` neither logs nor reports what it cannot map: its caller reports the
/// failure itself.
class QuietXmlConversions {
public:
    QuietXmlConversions();
    QuietXmlConversions(const QuietXmlConversions&) = delete;
    QuietXmlConversions& operator=(const QuietXmlConversions&) = delete;
    ~QuietXmlConversions();

private:
    bool previous_;
};

/// The length of the longest beginning of a UTF-8 text that XML allows.
size_t xml_valid_chars(std::string_view utf8);

bool xmlContainsValidCharactersOnly(std::string_view text);
/// Returns the number of characters replaced; nothing, and the text as it was, when a conversion fails.
std::optional<int32_t> xmlReplaceInvalidCharacters(std::string& text, char replacement);

}  // namespace tarv
