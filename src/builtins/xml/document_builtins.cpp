/*
 * Parses XML into nodes and writes ranges of nodes back as XML. The writers are templates over the
 * layout, so each compact built-in and its indented twin run the same code, and they differ in
 * where the bytes go: a stream, a variable's storage, a returned string, a BASED string or nowhere
 * but a count. Both readers parse into the process's current context and share the way a result or
 * an error message is given back. The old style names remain in the table only to tell the user
 * that they are gone.
 */
#include "builtins/xml/document_builtins.h"

#include <algorithm>

#include "builtins/files/stream_table.h"
#include "builtins/xml/arguments.h"
#include "builtins/xml/process_contexts.h"
#include "vm/user_messages.h"
#include "vm/values/assignment.h"
#include "vm/values/multi_language.h"
#include "xml/parser.h"
#include "xml/writer.h"

namespace tarv::builtins {
namespace {

using enum XmlLayout;

// Byte counts are 64 bits wide but a program gets a 32-bit long, so a larger count is turned into
// the output failure code instead of wrapping. Negative results pass through unchanged.
BuiltinResult return_count(BuiltinCall& call, int64_t bytes) {
    return call.return_long(static_cast<int32_t>(bytes > INT32_MAX ? kXmlOutputFailed : bytes));
}

/// A document may lie in the bytes of a variable of any type.
std::optional<std::span<char>> storage_arg(BuiltinCall& call, int index) {
    const mir_symbol& symbol = call.arg(index);
    // A symbol without a type has no bytes to offer, and one without storage is refused under the
    // name of the built-in that was called.
    if (!symbol.has(sym::kType) || !require_storage(symbol, call.entry().name)) return std::nullopt;
    // A string yields its text, any other type its raw bytes.
    return symbol.has(sym::STRING) ? mir_symbol_text(symbol) : symbol_bytes(symbol);
}

template <XmlLayout layout>
BuiltinResult xml_write_to_file(BuiltinCall& call) {
    const XmlRange range = range_arg(call, 1);
    const sio_entry* const slot = sio_table().find(call.long_arg(0), kDataStreams);
    // With no such data stream, or one without a primary, nothing is written and the result is -1.
    return return_count(call, slot && slot->primary ? xml_write_stream(slot->output(), range, layout) : -1);
}

template <XmlLayout layout>
BuiltinResult xml_write_to_var(BuiltinCall& call) {
    const XmlRange range = range_arg(call, 1);
    const std::optional<std::span<char>> storage = storage_arg(call, 0);
    if (!storage) return call.return_long(-1);
    mir_symbol& variable = call.arg(0);
    // The nodes are written straight into the variable, without a copy in between, so its present
    // size is the limit.
    const int64_t written = xmlWriteToBuffer(*storage, range, layout);
    // What lies behind the document must not keep old contents. A string is filled up in its own
    // way, other storage with zero bytes: 40 bytes written into 100 are followed by 60 zeros.
    // After a failure the rest is left alone.
    if (written >= 0 && variable.has(sym::STRING)) {
        mir_fill_after(variable, written);
    } else if (written >= 0) {
        std::ranges::fill(storage->subspan(written), '\0');
    }
    // Other failures count as a write too, since part of the document may already be in the
    // storage.
    if (written != kXmlNoNodes) mlsym_propagate_write(variable);
    return return_count(call, written);
}

template <XmlLayout layout>
BuiltinResult xml_text_length(BuiltinCall& call) {
    // Writes into an empty buffer, so only the count comes out of it.
    return return_count(call, xmlWriteToMemory({}, range_arg(call, 0), layout));
}

template <XmlLayout layout>
BuiltinResult xml_string_result(BuiltinCall& call) {
    std::string document;
    // The size is tested after appending: a document of exactly the limit passes, and the piece
    // that goes beyond it makes the callback return false.
    const auto append = [&](std::string_view bytes) {
        return document.append(bytes).size() <= xml_temporary_text_size();
    };
    // A partial document is never returned; the program gets the whole text or an empty one.
    if (xmlWriteTo(append, range_arg(call, 0), layout) < 0) document.clear();
    return call.return_string(document, true);
}

template <XmlLayout layout>
BuiltinResult xml_alloc_string(BuiltinCall& call) {
    const XmlRange range = range_arg(call, 1);
    if (!is_based_string(call.arg(0))) return call.return_long(-1);
    // The document is built in a local string first because the variable has to be given its exact
    // length before the text is copied in. No size limit applies here, unlike in
    // xml_string_result.
    std::string document;
    // A failed write stores an empty text and the call still returns 0; -1 is kept for a variable
    // that is not a BASED string.
    if (xml_write_string(document, range, layout) < 0) document.clear();
    assign_allocated(call.process(), call.arg(0), document);
    return call.return_long(0);
}

// Both readers have the mode as argument 2. One that is left out or unknown is treated as
// kByLines.
XmlSpace space_arg(BuiltinCall& call) {
    const auto space = static_cast<XmlSpace>(call.long_arg_or(2, 0));
    return space == XmlSpace::kPreserve || space == XmlSpace::kCollapse ? space : XmlSpace::kByLines;
}

// The error variable is written only when there is no first node, so after a success it still
// holds whatever the program had in it.
BuiltinResult return_parsed(BuiltinCall& call, const ParsedXml& parsed) {
    if (!parsed.first) call.put_string(1, parsed.error);
    return return_node(call, parsed.first);
}

BuiltinResult read_file(BuiltinCall& call) {
    const sio_entry* const slot = sio_table().find(call.long_arg(0), kDataStreams);
    // Returns before any parsing, so the error variable is not set for a missing stream.
    if (!slot || !slot->primary) return call.return_long(0);
    return return_parsed(call, xml_parse_stream(*slot->primary, space_arg(call), current_xml_context(call.process())));
}

BuiltinResult read_string(BuiltinCall& call) {
    const std::optional<std::span<char>> storage = storage_arg(call, 0);
    if (!storage) return call.return_long(0);
    // The order matters: cutting at the NUL first exposes the blanks before it, which can then be
    // removed. The other way round, blanks followed by a NUL would stay.
    const std::string_view document = without_trailing_blanks(up_to_nul({storage->data(), storage->size()}));
    return return_parsed(call, xml_parse_memory(document, space_arg(call), current_xml_context(call.process())));
}

BuiltinResult contains_valid_characters(BuiltinCall& call) {
    return call.return_bool(xmlContainsValidCharactersOnly(call.string_arg(0)));
}

BuiltinResult replace_invalid_characters(BuiltinCall& call) {
    constexpr int32_t kNotPrintable = -2;
    const std::string_view replacement = call.string_arg(1);
    // Only the first byte is looked at, so "?!" replaces with "?". The lead byte of a multi-byte
    // character lies outside the range from space to tilde and is refused.
    if (replacement.empty() || replacement[0] < ' ' || replacement[0] > '~') return call.return_long(kNotPrintable);
    // Works on a copy, and the variable is assigned only if something was replaced. A text that
    // needed no change and a failed conversion both leave it untouched.
    std::string text(call.string_arg(0));
    const int32_t replaced = xmlReplaceInvalidCharacters(text, replacement[0]).value_or(-1);
    if (replaced > 0) call.put_string(0, text);
    return call.return_long(replaced);
}

// Does not look at its arguments, so calls written for any of the old signatures end up here.
BuiltinResult refuse_old_style(BuiltinCall& call) {
    tell_user(MessageKind::kError, "Old style XML function not supported anymore");
    return call.return_long(-1);
}

constexpr builtin_entry old_style(const char* name) {
    return {name, refuse_old_style, "[long] (...)", "Not available any more: tells the user so and returns -1."};
}

// Shared by the compact and the indented row of each pair, so that their signatures stay the same.
constexpr std::string_view kToFile = "[long] (long stream, long first.node, [long last.node])";
constexpr std::string_view kToVariable = "[long] (ref void variable, long first.node, [long last.node])";
constexpr std::string_view kToBased = "[long] (ref string variable(), long first.node, [long last.node])";
constexpr std::string_view kLength = "long (long first.node, [long last.node])";
constexpr std::string_view kText = "string (long first.node, [long last.node])";

// The template argument in a row fixes the layout. A new layout needs its own rows but no new
// handler.
constexpr builtin_entry kDocumentBuiltins[] = {
    {"xmlread", read_file, "long (long stream, ref string error.text(), [long white.space])",
     "xmlread(stream, error, [mode]) parses the XML of the stream into the process's current context; the handle of "
     "the first node, or 0 with the parser's message in error."},
    {"xmlreadfromstring", read_string, "long (void document, ref string error.text(), [long white.space])",
     "As xmlread, from the text."},
    {"xmlwrite", xml_write_to_file<kCompact>, kToFile,
     "xmlwrite(stream, first, [last]) writes the nodes from first to last as XML to the stream; the bytes written, or "
     "a negative result (-1 when the stream cannot be written)."},
    {"xmlwritepretty", xml_write_to_file<kPretty>, kToFile, "As xmlwrite, indented a level for each element."},
    {"xmlwritetostring", xml_write_to_var<kCompact>, kToVariable,
     "xmlwritetostring(variable, first, [last]) writes the nodes as XML into the variable; the bytes written, or a "
     "negative result."},
    {"xmlwriteprettytostring", xml_write_to_var<kPretty>, kToVariable, "As xmlwritetostring, indented."},
    {"xmlgetstringlength", xml_text_length<kCompact>, kLength,
     "The length in bytes of the nodes written as XML, or a negative result."},
    {"xmlgetprettystringlength", xml_text_length<kPretty>, kLength, "As xmlgetstringlength, indented."},
    {"xmlstring$", xml_string_result<kCompact>, kText,
     "The nodes written as XML; empty on a failure or when longer than vekta_xml_tmpstr_size."},
    {"xmlprettystring$", xml_string_result<kPretty>, kText, "As xmlstring$, indented."},
    {"xmlallocstring", xml_alloc_string<kCompact>, kToBased,
     "xmlallocstring(variable, first, [last]) gives the BASED variable storage holding the nodes written as XML; 0, or "
     "-1 when it is not BASED."},
    {"xmlallocprettystring", xml_alloc_string<kPretty>, kToBased, "As xmlallocstring, indented."},
    {"xmlcontainsvalidcharactersonly", contains_valid_characters, "long (const string text())",
     "1 when the text holds only characters that XML allows, else 0."},
    {"xmlreplaceinvalidcharacters", replace_invalid_characters,
     "[long] (ref string text(), const string replacement())",
     "Replaces each character of the variable's text that XML does not allow by the replacement's first character; the "
     "number replaced, -2 for a replacement that is not printable ASCII, -1 when a conversion fails."},
    old_style("xml.write"),
    old_style("xml.read"),
    old_style("xml.newnode"),
    old_style("xml.unlinknode"),
    old_style("xml.deletenode"),
    old_style("xml.appendchildnode"),
    old_style("xml.addnode"),
    old_style("xml.insertnode"),
    old_style("xml.duplicatenode"),
    old_style("xml.setnodeproperties"),
    old_style("xml.getnodeproperties"),
    old_style("xml.deletenodeproperties"),
    old_style("xml.findfirstnode"),
    old_style("xml.findnodes"),
    old_style("xml.findsetofsiblingnodes"),
};

}  // namespace

BuiltinFamily xml_document_builtins() {
    return {"XML documents", kDocumentBuiltins};
}

}  // namespace tarv::builtins
