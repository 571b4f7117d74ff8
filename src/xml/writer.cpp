/*
 * Turns a range of nodes into XML text and hands it out in pieces. The public writers go through
 * xmlWriteTo and differ in the deliver function they pass, for a stream, a string or a fixed
 * buffer. Inside xml_writer, a walk over the nodes calls open before the children of a node and
 * close after them; both collect bytes in out_, which flush hands to deliver. A failure is kept in
 * failure_, stops further output and replaces the byte count as the result.
 */
#include "xml/writer.h"

#include <algorithm>

namespace tarv {
namespace {

constexpr std::string_view kDeclaration = R"(<?xml version="1.0"?>)";
// A threshold and not a limit: the size is tested after a text has been appended whole, so a
// delivered piece can be longer.
constexpr size_t kStagingSize = 32768;

/// Empty for a character that is written as it is.
constexpr std::string_view entity_of(char c) {
    switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '"': return "&quot;";
        case '\'': return "&apos;";
        default: return {};
    }
}

// The full length when nothing needs an entity, which is what ends the loop in xml_write_escaped.
size_t length_without_entities(std::string_view text) {
    return std::ranges::find_if(text, [](char c) { return !entity_of(c).empty(); }) - text.begin();
}

class xml_writer {
public:
    xml_writer(const std::function<bool(std::string_view)>& deliver, XmlLayout layout, XmlConverter convert)
        : deliver_(deliver), pretty_(layout == XmlLayout::kPretty), convert_(convert) {}

    int64_t write(XmlRange range) {
        out_ = kDeclaration;
        const auto enter = [&](const xml_node& node, size_t depth) { return open(node, depth); };
        const auto leave = [&](const xml_node& node, size_t depth) { return close(node, depth); };
        // The flush also follows a walk that was broken off, so what was collected before a
        // forbidden character is still delivered. The declaration counts in the result: its 21
        // bytes and a compact empty element named a, with 4, give 25.
        if (xml_walk(range, enter, leave)) put_line_break(0);
        flush();
        return failure_ != 0 ? failure_ : delivered_;
    }

private:
    bool open(const xml_node& node, size_t depth) {
        // At depth 0 the parent may be null or lie outside the range, so it is not looked at.
        const bool in_document_type = depth > 0 && node.parent->type == XmlType::kDocumentType;
        if (in_document_type) put_line_break(depth);
        // Text gets no break of its own here, since inside an element the added white space would
        // become part of the content.
        if (node.type != XmlType::kData) put_line_break(depth);
        switch (node.type) {
            case XmlType::kElement: open_element(node, depth); break;
            case XmlType::kDocumentType: open_document_type(node); break;
            case XmlType::kData:
                // Text on the top level or inside a document type is not escaped, so that markup
                // declarations kept as text come out as markup.
                depth == 0 || in_document_type ? put_plain(node.text()) : put_escaped(node.text());
                break;
            case XmlType::kInstruction:
                put("<?");
                put_escaped(node.text());
                put(" ?>");
        }
        return failure_ == 0;
    }

    void open_element(const xml_node& node, size_t depth) {
        put("<");
        put_plain(node.text());
        for (const xml_attribute* attribute = node.attributes; attribute; attribute = attribute->next) {
            pretty_ ? put_line_break(depth + 1) : put(" ");
            put_plain(attribute->name());
            put("=\"");
            put_escaped(attribute->value());
            put("\"");
        }
        // In the pretty layout attributes stand one level deeper than their element, and the end
        // of a childless tag returns to the depth of the element. With children, the bracket
        // follows the last attribute directly.
        if (!node.first_child && node.attributes) put_line_break(depth);
        put(node.first_child ? ">" : "/>");
    }

    void open_document_type(const xml_node& node) {
        put("<!DOCTYPE ");
        put_plain(node.text());
        // A public identifier is written only together with a URL, because XML demands a system
        // identifier after a public one. With both, the public one comes first; with the URL
        // alone, the loop skips the null entry.
        if (const xml_attribute* url = node.find_attribute("NAMEURL")) {
            const xml_attribute* public_id = node.find_attribute("NAMEPUBLICID");
            put(public_id ? " PUBLIC" : " SYSTEM");
            for (const xml_attribute* identifier : {public_id, url}) {
                if (!identifier) continue;
                put(" \"");
                put_plain(identifier->value());
                put("\"");
            }
        }
        put(node.first_child ? " [" : ">");
    }

    bool close(const xml_node& node, size_t depth) {
        // Nodes without children were already ended by open.
        if (!node.first_child) return true;
        // An element whose last child is text is closed right behind it, so that the text does not
        // gain white space at its end.
        if (node.type == XmlType::kDocumentType || node.last_child->type != XmlType::kData) put_line_break(depth);
        if (node.type == XmlType::kElement) {
            put("</");
            put_plain(node.text());
        } else {
            put("]");
        }
        put(">");
        return failure_ == 0;
    }

    // The result may point into buffer_, which the next conversion reuses, so it must be appended
    // to out_ before another text is converted. Without a converter the text passes unchanged.
    std::string_view converted(std::string_view text) {
        const auto result = convert_ ? convert_(text, buffer_) : text;
        if (!result && failure_ == 0) failure_ = kXmlOutputFailed;
        return result.value_or("");
    }

    void put_plain(std::string_view text) { put(converted(text)); }

    void put_escaped(std::string_view internal) {
        // Conversion has to come before escaping, which works on UTF-8.
        const std::string_view text = converted(internal);
        if (failure_ != 0) return;
        if (!xml_write_escaped(text, out_)) failure_ = kXmlForbiddenCharacter;
        if (out_.size() >= kStagingSize) flush();
    }

    void put_line_break(size_t depth) {
        if (pretty_) put('\n' + std::string(depth, '\t'));
    }

    void put(std::string_view bytes) {
        if (failure_ == 0) out_ += bytes;
        if (out_.size() >= kStagingSize) flush();
    }

    void flush() {
        // deliver is not called with an empty piece. After a refusal out_ is cleared all the same
        // and put adds nothing more, so the refused piece is not offered again; the count then no
        // longer matters, since write answers the failure.
        if (!out_.empty() && !deliver_(out_)) failure_ = kXmlOutputFailed;
        delivered_ += std::ssize(out_);
        out_.clear();
    }

    // Held by reference, so the function must outlive the writer, which xmlWriteTo uses only as a
    // temporary.
    const std::function<bool(std::string_view)>& deliver_;
    bool pretty_;
    XmlConverter convert_;
    std::string out_, buffer_;
    int64_t delivered_ = 0, failure_ = 0;
};

/// Whether all of the bytes went in.
bool store(std::span<char>& room, std::string_view bytes) {
    // Copies what fits and shrinks the room to the rest, so the next piece continues where this
    // one ended. With room for 10 and a piece of 25, 10 bytes are stored, no room is left and the
    // answer is false.
    const size_t count = room.empty() ? 0 : bytes.copy(room.data(), room.size());
    room = room.subspan(count);
    return count == bytes.size();
}

}  // namespace

bool xml_write_escaped(std::string_view utf8, std::string& out) {
    std::string_view text = utf8.substr(0, xml_valid_chars(utf8));
    const bool all_allowed = text.size() == utf8.size();
    // For a&b the first round appends a and the entity and leaves b; the search then gives the
    // whole length 1, the loop ends, and b is appended behind it.
    for (size_t special; (special = length_without_entities(text)) < text.size(); text.remove_prefix(special + 1)) {
        out += text.substr(0, special);
        out += entity_of(text[special]);
    }
    out += text;
    return all_allowed;
}

std::optional<std::string> xml_escape_tss(std::string_view text) {
    std::string buffer, escaped;
    const QuietXmlConversions quiet;
    const std::optional<std::string_view> utf8 = xmlTssToUtf8Converter(text, buffer);
    if (!utf8 || !xml_write_escaped(*utf8, escaped)) return std::nullopt;
    return escaped;
}

int64_t xmlWriteTo(const std::function<bool(std::string_view)>& deliver, XmlRange range, XmlLayout layout,
                   XmlConverter convert) {
    if (!xml_check_nodes("xmlWriteTo*", {range.first, range.last}) || !range.begin()) return kXmlNoNodes;
    return xml_writer(deliver, layout, convert).write(range);
}

int64_t xml_write_stream(al_stream& stream, XmlRange range, XmlLayout layout, XmlConverter convert) {
    return xmlWriteTo([&](std::string_view bytes) { return sputs(bytes, stream) >= 0; }, range, layout, convert);
}

int64_t xml_write_string(std::string& out, XmlRange range, XmlLayout layout, XmlConverter convert) {
    // Pieces are not empty, so the string is not empty after the append and the answer is true.
    return xmlWriteTo([&](std::string_view bytes) { return !out.append(bytes).empty(); }, range, layout, convert);
}

int64_t xmlWriteToBuffer(std::span<char> buffer, XmlRange range, XmlLayout layout, XmlConverter convert) {
    // Taken before writing, because store shrinks the buffer. A buffer of 20 bytes cannot hold the
    // declaration and gives kXmlNoRoomAtAll; one of 30 that is too small for the nodes gives
    // kXmlOutputFailed.
    const bool holds_declaration = buffer.size() >= kDeclaration.size();
    const int64_t result =
        xmlWriteTo([&](std::string_view bytes) { return store(buffer, bytes); }, range, layout, convert);
    return result == kXmlOutputFailed && !holds_declaration ? kXmlNoRoomAtAll : result;
}

int64_t xmlWriteToMemory(std::span<char> buffer, XmlRange range, XmlLayout layout) {
    const auto store_or_count = [&](std::string_view bytes) {
        store(buffer, bytes);
        // True even when the room has run out, so that the writer goes on counting. A result above
        // the size of the buffer tells the caller that the output was cut.
        return true;
    };
    return xmlWriteTo(store_or_count, range, layout);
}

}  // namespace tarv
