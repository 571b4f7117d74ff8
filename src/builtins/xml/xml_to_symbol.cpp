/*
 * Reads XML into program variables, and finds out how large an array in XML is. Reader follows the
 * index elements down to the values, works out the flat place of each one, and stores it by the
 * data type and the kind of the symbol. The byte counts are added up on the way back, and the
 * first failure ends the reading without a count. xdGetDimensions works apart from that: it takes
 * the extents from "dims", or measures the children, first their depth and then their largest
 * indexes.
 */
#include <algorithm>
#include <cstdlib>

#include "builtins/xml/date_texts.h"
#include "builtins/xml/typed_values.h"
#include "text/native.h"
#include "util/base64.h"
#include "util/strings.h"
#include "util/words.h"
#include "vm/values/access.h"
#include "vm/values/multi_language.h"
#include "vm/values/views.h"
#include "xml/parser.h"

namespace tarv::builtins {
namespace {

using enum XmlDataType;

/// Bytes, or nothing after a failure.
using Stored = std::optional<size_t>;

// In "dims" the limit holds for all the numbers listed; among children it holds for the levels of
// index elements, without the length of strings.
constexpr size_t kMaxXmlDimensions = 3;
constexpr size_t kMaxDimsText = 127;

/// As the C library reads a number from the start of a text: also in hexadecimal, and infinity and NaN by name.
double leading_double(std::string_view text) {
    // strtod needs a closing NUL, which a string_view does not promise, hence the copy. A text
    // without a number gives 0.
    return std::strtod(std::string(text).c_str(), nullptr);
}

/// Any letter may stand before the number.
int32_t index_of(const xml_node& element) {
    // e12 gives 12. The test for an empty name is needed because substr(1) would throw on it.
    return element.text().empty() ? 0 : leading_long(element.text().substr(1));
}

std::optional<int32_t> date_or_time(std::string_view text, XmlDataType dt) {
    switch (dt) {
        case kDateTime:
        case kDateTimeTz: return xdParseDateTime(text);
        case kDate: return xdParseDate(text);
        case kTime:
        case kTimeTz: return xdParseTime(text);
        // No value for the other types, so that the callers go on to read the text as a number or
        // keep it as a string.
        default: return std::nullopt;
    }
}

/// As much of a multibyte text as fits without cutting a character.
std::string_view whole_characters(std::string_view text, size_t room) {
    size_t end = 0;
    while (end < text.size()) {
        const size_t next = end + (is_tss_lead(text[end]) ? kTssMultibyteSize : 1);
        // Stops before the first character that would pass the room. If the text itself ends
        // inside a character, end passes its size, and substr cuts that back.
        if (next > room) break;
        end = next;
    }
    return text.substr(0, end);
}

class Reader {
public:
    Reader(mir_symbol& destination, XmlConversion& conversion) : destination_(destination), conversion_(conversion) {}

    Stored read(xml_node& node) {
        const std::vector<int32_t> extents = array_extents(destination_);
        if (extents.empty()) return read_value(node, destination_);
        // An array element without children fails here, and no message is set.
        return node.first_child ? read_children(node, extents, 0) : std::nullopt;
    }

private:
    /// `row` numbers this part of the array among all parts with these extents.
    Stored read_children(xml_node& parent, std::span<const int32_t> extents, size_t row) {
        const bool innermost = extents.size() == 1;
        size_t total = 0;
        for (xml_node* child = parent.first_child; child; child = child->next) {
            // Any child that is not an element ends the reading, while xdScanDimensions skips such
            // children.
            if (!child->is_element_like()) return fail(innermost ? "" : "Failed to retrieve XML name");
            const int32_t index = index_of(*child);
            // Checked before the place is worked out, since an index beyond its extent would land
            // in a neighbouring row. An index that is missing leaves its element as it was, and
            // one that comes twice is stored and counted twice.
            if (index < 0 || index >= extents.front()) {
                return fail(innermost
                                ? formatted("Invalid index number (indexNo %d, noOfElem %d)", index, extents[0])
                                : formatted("Incorrect element index (indexNo %d, pDim[0] %d", index, extents[0]));
            }
            // With extents 2 and 3, e1 is place 0 * 2 + 1 = 1, and e2 inside it is place 1 * 3 + 2
            // = 5, the same numbering as when an array is written.
            const size_t place = row * extents.front() + index;
            const Stored stored =
                innermost ? read_element(*child, place) : read_children(*child, extents.subspan(1), place);
            // Elements that were stored before the failure keep their new values.
            if (!stored) return std::nullopt;
            total += *stored;
        }
        return total;
    }

    Stored read_element(xml_node& node, size_t place) {
        if (place >= element_count(destination_)) return std::nullopt;
        mir_symbol element = array_element(destination_, place);
        return read_value(node, element);
    }

    Stored read_value(xml_node& node, mir_symbol& value) {
        std::optional<std::string> text = xmlGetData(&node);
        if (!text) return fail("Failed to retrieve data from XML node");
        // Nothing is stored for an unknown type, yet this is no failure: the count is 0.
        if (conversion_.dt == kUnknown) return 0;
        if (conversion_.dt == kBinBase64) {
            // Encoded text may be broken into lines, so the white space goes before the decoding.
            std::erase_if(*text, is_space);
            *text = base64_decode_alloc(*text);
        }
        // The kind of the symbol is looked at first, so a string gets the text of a kXmlNode as it
        // stands and only a number gets a parsed node's handle.
        if (value.has(sym::STRING)) return read_string(*text, value);
        return conversion_.dt == kXmlNode ? read_nodes(*text, value) : read_number(*text, value);
    }

    Stored read_number(std::string_view text, mir_symbol& number) const {
        const XmlDataType dt = conversion_.dt;
        // Dates and times come first, as their text would otherwise be read as an ordinary number.
        if (const std::optional<int32_t> moment = date_or_time(text, dt)) {
            put_lval(number, *moment);
        } else if (number.has(sym::DOUBLE) || dt == kR4 || dt == kR8 || dt == kFixed) {
            put_dval(number, leading_double(text));
        } else {
            put_lval(number, leading_long(text));
        }
        return element_size(number);
    }

    Stored read_nodes(std::string_view text, mir_symbol& handle) {
        if (handle.has(sym::DOUBLE)) return fail("Conversion of xml.node to DOUBLE symbol not supported");
        ParsedXml parsed;
        if (!text.empty()) {
            // The converted document may lie in this buffer, which therefore has to last until the
            // parsing is done.
            std::string buffer;
            const std::string_view document = xmlTssToUtf8Converter(text, buffer).value_or("");
            parsed = xml_parse_memory(document, XmlSpace::kByLines, conversion_.context);
            if (!parsed.first) return fail("Failed to convert xml.node to XML type: " + parsed.error);
        }
        // The variable gets only the id of the first node; the nodes themselves stay in the
        // conversion's context. An empty text stores 0.
        put_lval(handle, parsed.first ? parsed.first->id : 0);
        return element_size(handle);
    }

    Stored read_string(std::string_view text, mir_symbol& string) const {
        const XmlDataType dt = conversion_.dt;
        // Only a date with time can stay text. A plain date or a plain time goes into a string as
        // the digits of its number, whatever time_as_number says.
        const bool keeps_text = (dt == kDateTime || dt == kDateTimeTz) && !conversion_.time_as_number;
        if (const std::optional<int32_t> moment = keeps_text ? std::nullopt : date_or_time(text, dt)) {
            return store(std::to_string(*moment), string);
        }
        // Only plain text for a string that is not TSS_STRING changes its encoding. If that fails,
        // nothing is stored and no message is set.
        if (dt != kString || string.has(sym::TSS_STRING)) return store(text, string);
        const std::optional<std::string> single_bytes = TSSmbs_to_native_sb(text, true);
        return single_bytes ? store(*single_bytes, string) : Stored();
    }

    size_t store(std::string_view text, mir_symbol& string) const {
        const std::span<char> field = mir_symbol_text(string);
        const bool binary = conversion_.dt == kBinBase64;
        // Asks the whole destination and not the single string: the elements of a fixed array are
        // filled up with blanks, everything else with NULs.
        const bool blanks = !binary && destination_.has_all(sym::ARRAY | sym::FIXED);
        // Binary and single-byte text can be cut at any byte, but multibyte text only between
        // characters. The cut has to come before the copy, which does not check the field's size
        // itself.
        text = binary || !string.has(sym::TSS_STRING) ? text.substr(0, field.size())
                                                      : whole_characters(text, field.size());
        std::fill(std::ranges::copy(text, field.begin()).out, field.end(), blanks ? ' ' : '\0');
        mlsym_propagate_write(string);
        if (blanks || conversion_.fixed_length) return field.size();
        // For "abc" in a field of 10 bytes the result is 4 with the NUL, or 3 for binary data.
        // With blanks or fixed_length the line above has already returned 10.
        return binary ? text.size() : std::min(text.size() + 1, field.size());
    }

    Stored fail(std::string message) {
        conversion_.message = std::move(message);
        return std::nullopt;
    }

    mir_symbol& destination_;
    XmlConversion& conversion_;
};

/// How deep the index elements go along the first of them; 0 when that cannot be an array.
size_t count_levels(const xml_node& array) {
    size_t levels = 0;
    for (const xml_node* node = array.first_child; node && node->is_element_like(); node = node->first_child) {
        // An index element with nothing in it makes the depth unknown, so it gives 0 just as too
        // many levels do. In a grid whose first path is e1, e0 and the text 7, the count is 2.
        if (!node->first_child || ++levels > kMaxXmlDimensions) return 0;
    }
    return levels;
}

void raise_to(int32_t& extent, int64_t least) {
    // The present extent is the lower bound, so an extent can only grow, and it stops at
    // INT32_MAX.
    extent = static_cast<int32_t>(std::clamp<int64_t>(least, extent, INT32_MAX));
}

/// The last of `extents` is the room for the longest text.
void xdScanDimensions(xml_node& parent, std::span<int32_t> extents) {
    // The innermost level holds the values; the one added is for the NUL.
    if (extents.size() == 1) return raise_to(extents.front(), std::ssize(*xmlGetData(&parent)) + 1);
    for (xml_node* child = parent.first_child; child; child = child->next) {
        if (!child->is_element_like()) continue;
        // Index 2 needs an extent of 3. The sum is made in 64 bits, as the largest index plus one
        // would overflow an int32_t.
        raise_to(extents.front(), int64_t{index_of(*child)} + 1);
        // All children share the same extents, so rows of different length get the size of the
        // longest.
        xdScanDimensions(*child, extents.subspan(1));
    }
}

}  // namespace

std::optional<size_t> xml_to_symbol(xml_node& node, mir_symbol& destination, XmlConversion& conversion) {
    return Reader(destination, conversion).read(node);
}

std::optional<std::vector<int32_t>> xdGetDimensions(xml_node& array, XmlDataType dt) {
    std::vector<int32_t> extents;
    // The attribute wins over the children, which are then not looked at.
    if (const std::optional<std::string_view> dims = xmlGetAttributeValue(&array, "dims")) {
        for (const std::string_view word : al_split_words(*dims, ", ", " ", kSplitDropEmpty)) {
            extents.push_back(leading_long(word));
        }
        if (dims->size() > kMaxDimsText || extents.empty() || extents.size() > kMaxXmlDimensions) return std::nullopt;
        return extents;
    }
    const size_t levels = count_levels(array);
    if (levels == 0) return std::nullopt;
    // One more than the levels, for the text length; all start at 0 and are raised by the scan. A
    // grid with only e1, holding e0 with 7 and e2 with 9, gives 2, 3 and 2, and a type other than
    // kString then drops the last.
    extents.resize(levels + 1);
    xdScanDimensions(array, extents);
    if (dt != kString) extents.pop_back();
    return extents;
}

}  // namespace tarv::builtins
