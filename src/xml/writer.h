#pragma once

// Writes a range of nodes behind an XML declaration. The result is the number of bytes, or one of the failures below.

#include <span>

#include "env/streams/stream.h"
#include "xml/conversion.h"
#include "xml/node.h"

namespace tarv {

constexpr int64_t kXmlNoNodes = -1;
constexpr int64_t kXmlNoRoomAtAll = -2;
constexpr int64_t kXmlOutputFailed = -3;  // or a text could not be converted
constexpr int64_t kXmlForbiddenCharacter = -4;

/// Pretty puts each element and attribute on a line of its own.
enum class XmlLayout { kCompact, kPretty };

/// `deliver` gets the output piece by piece, and answers false when it cannot take one.
int64_t xmlWriteTo(const std::function<bool(std::string_view)>& deliver, XmlRange range, XmlLayout layout,
                   XmlConverter convert = xmlTssToUtf8Converter);

int64_t xml_write_stream(al_stream& stream, XmlRange range, XmlLayout layout,
                         XmlConverter convert = xmlTssToUtf8Converter);
/// Appends to `out`.
int64_t xml_write_string(std::string& out, XmlRange range, XmlLayout layout,
                         XmlConverter convert = xmlTssToUtf8Converter);

/// Both store as much as fits, without a NUL. For the first that is a failure; the second answers the whole length.
int64_t xmlWriteToBuffer(std::span<char> buffer, XmlRange range, XmlLayout layout,
                         XmlConverter convert = xmlTssToUtf8Converter);
int64_t xmlWriteToMemory(std::span<char> buffer, XmlRange range, XmlLayout layout);

/// Appends a text with the five characters that XML reserves as entities, up to the first character that XML does
/// not allow at all. False when there is such a character.
bool xml_write_escaped(std::string_view utf8, std::string& out);
/// The UTF-8 of a text in the internal encoding, escaped as above for a text or an attribute value; nothing when it
/// cannot be converted or holds a character that XML does not allow.
std::optional<std::string> xml_escape_tss(std::string_view text);

}  // namespace tarv
