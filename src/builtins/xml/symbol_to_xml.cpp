/*
 * Writes program values below an XML parent, in the form that the conversion's data type asks for.
 * symbol_to_xml either moves existing nodes in or has a new element made, in which an array
 * becomes nested index elements. text_of turns one value into text, or into nothing when the value
 * is left out or cannot be converted. What tells these two apart is the Writer's failed_ flag,
 * which stops the array loop and has the half-built element removed.
 */
#include "builtins/xml/arguments.h"
#include "builtins/xml/date_texts.h"
#include "builtins/xml/typed_values.h"
#include "util/base64.h"
#include "util/numbers.h"
#include "vm/values/views.h"
#include "xml/parser.h"
#include "xml/tree.h"
#include "xml/writer.h"

namespace tarv::builtins {
namespace {

using enum XmlDataType;

constexpr int kDecimals = 6;

/// Nothing for a value that is left out.
using Text = std::optional<std::string>;

Text unless_empty(std::string_view text) {
    return text.empty() ? Text() : Text(text);
}

std::string_view stripped_text(const mir_symbol& string) {
    return without_trailing_blanks(get_text(string));
}

Text plain_text(const mir_symbol& value, XmlDataType dt) {
    if (value.has(sym::STRING)) {
        // Base64 takes the whole value, trailing blanks included, while other strings lose them
        // first. An empty result counts as left out.
        return unless_empty(dt == kBinBase64 ? base64_encode_alloc(get_sval(value)) : stripped_text(value));
    }
    // Zero is left out. The array 7, 0, 9 gives only e0 and e2, and the names still tell the
    // positions.
    if (get_dval(value) == 0) return std::nullopt;
    return value.has(sym::LONG) ? std::to_string(get_lval(value)) : al_dtoa(get_dval(value), kDecimals);
}

// failed_ is never set back, so one Writer serves one conversion.
class Writer {
public:
    explicit Writer(XmlConversion& conversion) : conversion_(conversion) {}

    /// A failure leaves nothing behind.
    bool symbol_data_to_xml(xml_node& parent, std::string_view name, const mir_symbol& value) {
        if (!value.has(sym::kType)) return fail("Unknown symbol type!");
        xml_node* const element = xmlNewElement(name, &parent, conversion_.context);
        if (!element) return fail("Unable to create XML element");
        // A single value that is left out still gets its element, without text; in an array not
        // even the index element is made.
        value.has(sym::ARRAY) ? write_array(*element, value) : write_text(*element, text_of(value));
        // Removes the element with everything already written below it, so the parent is as it was
        // before the call.
        if (failed_) delete_nodes(XmlRange::only(element));
        return !failed_;
    }

    /// The nodes that a number is the handle of, or that a string is the document of.
    bool move_nodes(xml_node& parent, std::optional<std::string_view> wrapper, const mir_symbol& value) {
        xml_node* first = nullptr;
        if (value.has(sym::STRING)) {
            // The nodes are fetched before the wrapper is made, so a string that does not parse
            // leaves no empty wrapper in the parent.
            first = xml_parse_memory(stripped_text(value), XmlSpace::kByLines, conversion_.context).first;
            if (!first) return fail("Unable to retrieve XML nodes from string!");
        } else {
            first = xmlNodeByHashId(get_lval(value));
        }
        // Without a wrapper the nodes go straight into the parent.
        xml_node* const target = wrapper ? xmlNewElement(*wrapper, &parent, conversion_.context) : &parent;
        if (!target) return fail("Failed to generate return-type XML node");
        xmlMoveList(XmlPlace::kLastChild, {first}, target);
        return true;
    }

    bool fail(std::string message) {
        conversion_.message = std::move(message);
        failed_ = true;
        return false;
    }

private:
    void write_array(xml_node& root, const mir_symbol& array) {
        const std::vector<int32_t> extents = array_extents(array);
        std::vector<OpenIndex> open(extents.size());
        // place is the flat position, with the last dimension running fastest. Places come in
        // rising order, so one open element for each dimension is enough.
        for (size_t place = 0; place < element_count(array) && !failed_; ++place) {
            const Text text = text_of(array_element(array, place));
            // Nothing is made for a value that is left out. After a failed conversion the text is
            // missing too, and the loop condition then ends the loop.
            if (!text) continue;
            if (xml_node* const holder = index_element(root, extents, open, place)) write_text(*holder, text);
        }
    }

    /// The index element that was made last for a dimension, and the number of its part of the array.
    struct OpenIndex {
        xml_node* element = nullptr;
        size_t row = 0;
    };

    /// Makes the element for the last of these dimensions and those above it, unless they are open.
    xml_node* index_element(xml_node& root, std::span<const int32_t> extents, std::span<OpenIndex> open, size_t row) {
        // Above the outermost dimension stands the array's own element, where the recursion ends.
        if (extents.empty()) return &root;
        const size_t level = extents.size() - 1;
        // Rows are compared and not index numbers, because e0 below e0 and e0 below e1 have the
        // same name but, with extents 2 and 3, the rows 0 and 3.
        if (open[level].element && open[level].row == row) return open[level].element;
        // With extents 2 and 3, place 5 has the parent row 5 / 3 = 1 and the index 5 % 3 = 2, so
        // it becomes e2 inside e1. If place 4 was written before, that e1 is still open and is
        // used again.
        xml_node* const parent = index_element(root, extents.first(level), open, row / extents[level]);
        const std::string name = formatted("e%zu", row % extents[level]);
        open[level] = {parent ? xmlNewElement(name, parent, conversion_.context) : nullptr, row};
        if (!open[level].element) fail("Failed to create XML node!");
        return open[level].element;
    }

    void write_text(xml_node& element, const Text& text) {
        // A missing text is no error here: either the value is left out, or text_of has already
        // recorded the failure.
        if (!text || xmlNewData(*text, &element, conversion_.context)) return;
        const XmlDataType dt = conversion_.dt;
        if (dt == kXmlNode && text->empty()) {
            fail("Failed to create XML data node (empty string)!");
        } else {
            // Counts on the date and time types standing together in XmlDataType, from kDateTime
            // to kTimeTz.
            const bool is_plain = dt != kXmlNode && (dt < kDateTime || dt > kTimeTz);
            fail(is_plain ? "Unable to create XML data element" : "Failed to create XML data node!");
        }
    }

    Text text_of(const mir_symbol& value) {
        const bool is_string = value.has(sym::STRING);
        // A string for a date with time is taken to be formatted already and only loses its
        // trailing blanks, while a number is formatted. For kXmlNode even an empty string counts
        // as a text, unlike in plain_text.
        switch (conversion_.dt) {
            case kUnknown: return std::nullopt;
            case kDateTime:
            case kDateTimeTz: return is_string ? std::string(stripped_text(value)) : date_time_text(get_lval(value));
            case kDate: return date_text(get_lval(value));
            case kTime:
            case kTimeTz: return time_text(get_lval(value));
            case kXmlNode: return is_string ? Text(stripped_text(value)) : document_of(value);
            default: return plain_text(value, conversion_.dt);
        }
    }

    Text document_of(const mir_symbol& handle) {
        if (handle.has(sym::DOUBLE)) return no_text("Conversion of DOUBLE to xml.node not supported");
        // Handle 0 stands for no node and gives an empty text, which is not the same as a missing
        // one. It has to be caught before the lookup, where it would be reported as invalid.
        if (get_lval(handle) == 0) return "";
        xml_node* const node = xmlNodeByHashId(get_lval(handle));
        if (!xml_node_is_valid(node)) {
            return no_text("Conversion of LONG to xml.node failed (LONG did not contain valid XML node)");
        }
        std::string document, buffer;
        const int64_t written = xml_write_string(document, XmlRange::only(node), XmlLayout::kCompact);
        const std::optional<std::string_view> text = written < 0 ? std::nullopt : xmlUtf8ToCirvanter(document, buffer);
        // The text is only a view, so it is copied before document and buffer go out of scope.
        if (text) return Text(*text);
        // A failed write reports its own negative code; a failed change of encoding has none and
        // reports kXmlOutputFailed.
        const auto failure = static_cast<int>(written < 0 ? written : kXmlOutputFailed);
        return no_text(formatted("Conversion of LONG to xml.node failed (ret %d)", failure));
    }

    Text no_text(std::string message) {
        fail(std::move(message));
        return std::nullopt;
    }

    XmlConversion& conversion_;
    bool failed_ = false;
};

}  // namespace

bool symbol_to_xml(xml_node& parent, const xml_node* parameter, std::string_view name, XmlContainer container,
                   const mir_symbol& value, XmlConversion& conversion) {
    Writer writer(conversion);
    if (container == XmlContainer::kElements) {
        // A value that has a parameter element goes directly into the parent; a function's result
        // is wrapped in an element of the given name.
        return writer.move_nodes(parent, parameter ? std::nullopt : std::optional(name), value);
    }
    // An array needs both a parameter element and an array symbol, so a function's result cannot
    // be one.
    if (container == XmlContainer::kArray && (!parameter || !value.has(sym::ARRAY))) {
        return writer.fail("Failed to retrieve dimensions");
    }
    return writer.symbol_data_to_xml(parent, name, value);
}

}  // namespace tarv::builtins
