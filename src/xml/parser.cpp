/*
 * Turns XML text into a list of nodes from what expat reports. The two entry points at the end
 * feed a TreeBuilder from memory or from a stream, and its callbacks add nodes below a placeholder
 * element while `open_` and `spaces_` follow the nesting. Text is gathered across callbacks and
 * becomes a node when markup, or a line break in kByLines, ends it. On success the list is
 * unlinked from the placeholder; whatever still hangs there is deleted with the builder.
 */
#include "xml/parser.h"

#include <algorithm>

#include "util/strings.h"
#include "xml/expat_library.h"
#include "xml/tree.h"

namespace tarv {
namespace {

// `spaces_` also holds the caller's mode, so its size is 255 with 254 elements open, and the next
// start tag faults.
constexpr size_t kMostOpenElements = 254;
// Expat takes a length as an int, so a larger document in memory must be fed in pieces.
constexpr size_t kStreamChunk = 32768, kMemoryChunk = 1 << 30;

// In the order of expat's error codes, which begin at 1: code 7 is found at index 6, "mismatched
// tag". Codes 5 and 6 share a text, so the repeated line must stay.
constexpr const char* kParserMessages[] = {
    "out of memory",
    "syntax error",
    "no element found",
    "not well-formed",
    "unclosed token",
    "unclosed token",
    "mismatched tag",
    "duplicate attribute",
    "junk after document element",
    "parameter entity reference not allowed within declaration in internal subset",
    "undefined entity",
    "recursive entity reference",
    "asynchronous entity",
    "reference to invalid character number",
    "reference to binary entity",
    "reference to external entity in attribute",
    "xml processing instruction not at start of external entity",
    "unknown encoding",
    "encoding specified in XML declaration is incorrect",
};

// Works in place, since the write position never overtakes the reading one. A blank is kept only
// behind another character, and one left at the end is cut off: " a \n b " becomes "a b".
void collapse_white_space(std::string& text) {
    size_t length = 0;
    for (const char c : text) {
        if (!is_space(c)) {
            text[length++] = c;
        } else if (length > 0 && text[length - 1] != ' ') {
            text[length++] = ' ';
        }
    }
    text.resize(without_trailing_blanks({text.data(), length}).size());
}

/// Builds nodes below a placeholder from what expat reports. After a fault of our own it only listens.
class TreeBuilder {
public:
    TreeBuilder(XmlSpace space, xml_context& context, XmlConverter convert)
        : context_(context),
          convert_(convert),
          placeholder_(xmlNewElement("NULL", nullptr, context)),
          open_(placeholder_),
          spaces_{space} {
        if (!parser_ || !placeholder_) fault_ = kParserMessages[0];
        expat_library().set_user_data(parser_, this);
        expat_library().set_element_handler(parser_, handler<&TreeBuilder::start_element>,
                                            handler<&TreeBuilder::end_element>);
        expat_library().set_character_data_handler(parser_, handler<&TreeBuilder::character_data>);
        expat_library().set_processing_instruction_handler(parser_, handler<&TreeBuilder::instruction>);
    }
    // Expat holds this object's address, and the destructor frees the parser and the placeholder,
    // so a copy would free both twice.
    TreeBuilder(const TreeBuilder&) = delete;

    ~TreeBuilder() {
        expat_library().parser_free(parser_);
        xmlDeleteList({placeholder_}, context_);
    }

    bool feed(std::string_view bytes, bool last) {
        return expat_library().parse(parser_, bytes.data(), static_cast<int>(bytes.size()), last) == XML_STATUS_OK;
    }

    /// If all that stopped the parser is the declaration of another document: the number of bytes before it.
    std::optional<int64_t> start_of_next_document() const {
        // Up to 12 bytes are looked at because "<?xml" takes 10 in UTF-16; without the NULs either
        // byte order reads like UTF-8.
        int offset = 0, size = 0;
        const char* input = expat_library().get_input_context(parser_, &offset, &size);
        if (expat_library().get_error_code(parser_) != XML_ERROR_JUNK_AFTER_DOC_ELEMENT || !input) return std::nullopt;
        std::string junk(input + offset, std::min(size - offset, 12));
        std::erase(junk, '\0');  // of UTF-16
        return junk.starts_with("<?xml") ? std::optional(expat_library().get_current_byte_index(parser_))
                                         : std::nullopt;
    }

    // A parser error goes before a fault of our own. Without a parser there is no error code to
    // ask for, so `fault_` answers.
    ParsedXml result(bool well_formed) {
        if (!well_formed && parser_) return {.error = parser_error()};
        if (fault_) return {.error = fault_};
        return {xmlUnlinkList({placeholder_->first_child})};
    }

private:
    template <auto Method, class... Arguments>
    static void handler(void* builder, Arguments... arguments) {
        auto& self = *static_cast<TreeBuilder*>(builder);
        // After a fault `open_` may be null, so no later event may reach a method.
        if (!self.fault_) (self.*Method)(arguments...);
    }

    std::string parser_error() const {
        const int code = expat_library().get_error_code(parser_);
        if (code < 1 || code > std::ssize(kParserMessages)) return formatted("unknown parser error message %d", code);
        return formatted("Line: %d;Col: %d; %s", static_cast<int>(expat_library().get_current_line_number(parser_)),
                         static_cast<int>(expat_library().get_current_column_number(parser_)),
                         kParserMessages[code - 1]);
    }

    // The result may lie in `buffer`, so two texts needed at the same time must be given different
    // buffers.
    std::string_view local(std::string_view text, std::string& buffer) {
        const auto converted = convert_ ? convert_(text, buffer) : text;
        if (!converted) fault_ = "Conversion to LOCAL failed";
        return converted.value_or("");
    }

    xml_node* add_node(XmlType type, std::string_view text, const char* label) {
        xml_node* node = context_.xml_new_node(type, local(text, buffer_), open_);
        xml_check_node(label, node, &context_);
        if (!node) fault_ = kParserMessages[0];
        return node;
    }

    // Must run before `spaces_` or `open_` changes, since the text belongs to the element that was
    // open while it was read.
    void flush_text() {
        if (spaces_.back() == XmlSpace::kPreserve ? !text_.empty() : !std::ranges::all_of(text_, is_space)) {
            if (spaces_.back() == XmlSpace::kCollapse) collapse_white_space(text_);
            add_node(XmlType::kData, text_, "ParserCharData");
        }
        text_.clear();
    }

    void start_element(const char* name, const char** attributes) {
        flush_text();
        if (spaces_.size() > kMostOpenElements) fault_ = "No more stack entries available";
        if (fault_ || !(open_ = add_node(XmlType::kElement, name, "NewElement"))) return;

        // An element starts with its parent's mode. The reference holds during the loop because
        // nothing else is pushed there.
        XmlSpace& space = spaces_.emplace_back(XmlSpace(spaces_.back()));
        for (; *attributes; attributes += 2) {
            const std::string_view attribute = attributes[0], value = attributes[1];
            context_.set_attribute(*open_, local(attribute, buffer_), local(value, value_buffer_));
            // Compared as expat delivers it, before conversion. A value other than "preserve"
            // selects kCollapse.
            if (space != XmlSpace::kByLines && attribute == "xml:space")
                space = value == "preserve" ? XmlSpace::kPreserve : XmlSpace::kCollapse;
        }
    }

    void end_element(const char*) {
        flush_text();
        spaces_.pop_back();
        open_ = open_->parent;
    }

    void character_data(const char* bytes, int count) {
        // Expat reports a line break as a lone "\n", so in this mode "a\n\nb" gives the nodes "a"
        // and "b", and the empty line gives none.
        if (spaces_.back() == XmlSpace::kByLines && count == 1 && *bytes == '\n') {
            flush_text();
        } else {
            text_.append(bytes, count);
        }
    }

    void instruction(const char* target, const char* data) {
        flush_text();
        add_node(XmlType::kInstruction, std::string(target) + ' ' + data, "NewPI");
    }

    XML_Parser parser_ = expat_library().parser_create(nullptr);
    xml_context& context_;
    XmlConverter convert_;
    xml_node *placeholder_, *open_;
    std::vector<XmlSpace> spaces_;  // the caller's, and that of each open element
    std::string text_, buffer_, value_buffer_;
    const char* fault_ = nullptr;
};

/// By reading, since a text file's positions also count carriage returns that it does not deliver.
void reposition(al_stream& stream, int64_t start, int64_t consumed) {
    // `consumed` counts bytes delivered, so it may be added to `start` only where positions count
    // the same bytes.
    if (sstatus(stream)) {
        sseek(stream, start + consumed, SEEK_SET);
    } else if (sseek(stream, start, SEEK_SET) == start) {
        while (consumed-- > 0) sgetc(stream);
    }
}

}  // namespace

ParsedXml xml_parse_memory(std::string_view document, XmlSpace space, xml_context& context, XmlConverter convert) {
    TreeBuilder builder(space, context, convert);
    for (; document.size() > kMemoryChunk; document.remove_prefix(kMemoryChunk)) {
        if (!builder.feed(document.substr(0, kMemoryChunk), false)) return builder.result(false);
    }
    // The last piece is fed even when it is empty, because expat must be told that the document
    // ends.
    return builder.result(builder.feed(document, true));
}

ParsedXml xml_parse_stream(al_stream& stream, XmlSpace space, xml_context& context, XmlConverter convert) {
    TreeBuilder builder(space, context, convert);
    const int64_t start = stell(stream);
    std::string chunk(kStreamChunk, '\0');
    for (;;) {
        // A failed read counts as the end of the stream; expat then reports a document that is cut
        // short.
        const size_t count = std::max<int64_t>(sread(chunk.data(), chunk.size(), stream), 0);
        if (!builder.feed({chunk.data(), count}, count == 0)) break;
        if (count == 0) return builder.result(true);
    }
    const auto next_document = builder.start_of_next_document();
    if (next_document && start >= 0) reposition(stream, start, *next_document);
    // Being stopped by the next document's declaration counts as success, so the nodes built up to
    // there are handed over.
    return builder.result(next_document.has_value());
}

}  // namespace tarv
