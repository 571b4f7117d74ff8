/*
 * Gives programs access to the names, data and attributes of XML nodes. Five small structs each
 * know how to read one kind of text, and four function templates turn any of them into a built-in
 * that fills a variable, returns a length, returns a string or allocates a BASED string. The
 * templates find their arguments by position, so a struct's argument count also decides where the
 * output or the default is looked for. The functions after them change nodes, and answer with the
 * node's own handle or 0.
 */
#include "builtins/xml/content_builtins.h"

#include "builtins/xml/arguments.h"
#include "builtins/xml/process_contexts.h"
#include "xml/accessors.h"
#include "xml/tree.h"

namespace tarv::builtins {
namespace {

// The five texts that can be read from a node. Each takes `kArguments` arguments: the node, and perhaps one at
// `selector` that says which text is meant. Those whose length is asked for under a name of its own have `length`.

struct Name {
    // Doubles as the index of the first argument after the text's own, which is where get_form
    // finds the variable and string_form the default.
    static constexpr int kArguments = 1;
    // The unused parameters keep the signature the same in all five structs, so that the templates
    // can call any of them alike.
    static auto read(xml_node* node, BuiltinCall&, int) { return xmlGetNameValue(node); }
};

struct Data {
    static constexpr int kArguments = 1;
    static auto read(xml_node* node, BuiltinCall&, int) { return xmlGetData(node); }
    // length_form looks for a member of this name and prefers it to reading the text and measuring
    // it.
    static auto length(xml_node* node, BuiltinCall&, int) { return xmlGetDataLength(node); }
};

struct DataElement {
    static constexpr int kArguments = 2;
    // The name goes through name_arg, so an overlong one is shortened here just as it is in the
    // length query and the rewrite.
    static auto read(xml_node* node, BuiltinCall& call, int selector) {
        return xmlGetDataElement(node, name_arg(call, selector));
    }
    /// The texts' lengths added up, with nothing between them.
    static std::optional<size_t> length(xml_node* node, BuiltinCall& call, int selector) {
        // Passes the name of the length operation, which the read above leaves out.
        const auto text = xmlGetDataElement(node, name_arg(call, selector), "xmlGetDataElementLength");
        return text ? std::optional(text->size()) : std::nullopt;
    }
};

struct Attribute {
    static constexpr int kArguments = 2;
    // Takes the attribute's name whole, without the limit that name_arg puts on element names.
    static auto read(xml_node* node, BuiltinCall& call, int selector) {
        return xmlGetAttributeValue(node, call.string_arg(selector));
    }
};

struct AttributeName {
    static constexpr int kArguments = 2;
    // The selector is a number here: the attribute's position, not its name.
    static auto read(xml_node* node, BuiltinCall& call, int selector) {
        return xmlGetAttributeNameValue(node, call.long_arg(selector));
    }
};

// The four ways to get each of them.

template <class Text>
BuiltinResult get_form(BuiltinCall& call) {
    // For an attribute, kArguments is 2: the node is argument 0, the name 1, and the variable to
    // fill 2. The variable is written only when there is a text, so a program can set its own
    // default beforehand and ignore the result.
    xml_node* const node = node_arg(call, 0);
    const auto text = Text::read(node, call, 1);
    if (text) call.put_string(Text::kArguments, *text);
    return return_node(call, text ? node : nullptr);
}

template <class Text>
BuiltinResult length_form(BuiltinCall& call) {
    xml_node* const node = node_arg(call, 0);
    std::optional<size_t> length;
    // Decided at compile time for each struct: Data and DataElement bring their own length, while
    // the other three are read and measured.
    if constexpr (requires { Text::length(node, call, 1); }) {
        length = Text::length(node, call, 1);
    } else if (const auto text = Text::read(node, call, 1)) {
        length = text->size();
    }
    // An empty text that exists gives 0, and only a missing one gives -1, so the two can be told
    // apart.
    return call.return_long(length ? static_cast<int32_t>(*length) : -1);
}

// A default that was left out counts as the empty text.
std::string_view default_arg(BuiltinCall& call, int index) {
    return call.has_arg(index) ? call.string_arg(index) : "";
}

template <class Text>
BuiltinResult string_form(BuiltinCall& call) {
    // The default replaces only a missing text; one that exists but is empty is returned as empty.
    const auto text = Text::read(node_arg(call, 0), call, 1);
    return call.return_string(text ? *text : default_arg(call, Text::kArguments), true);
}

template <class Text>
BuiltinResult alloc_form(BuiltinCall& call) {
    // The variable comes first in this form, which moves everything else up by one. For an
    // attribute the node is argument 1, the name 2 and the default 3, which is 1 + kArguments. The
    // node is looked up before the variable is checked, so debug mode reports a bad handle even
    // when the call then returns -1.
    xml_node* const node = node_arg(call, 1);
    if (!is_based_string(call.arg(0))) return call.return_long(-1);
    if (const auto text = Text::read(node, call, 2)) {
        assign_allocated(call.process(), call.arg(0), *text);
    } else {
        // A copy, since the default may be the variable itself.
        assign_allocated(call.process(), call.arg(0), std::string(default_arg(call, 1 + Text::kArguments)));
    }
    // The result is 0 whether the node's text or the default was stored, so a program cannot learn
    // from it which one it got.
    return call.return_long(0);
}

// The character check only reports, and only in debug mode; the rename is attempted whatever it
// finds, and its own result decides what is returned.
BuiltinResult set_name(BuiltinCall& call) {
    xml_node* const node = node_arg(call, 0);
    const std::string_view name = call.string_arg(1);
    xml_check_tss_arg(name, "node name", "xmlSetName");
    return return_node(call, xmlSetName(node, name) ? node : nullptr);
}

BuiltinResult set_data(BuiltinCall& call) {
    xml_node* const node = node_arg(call, 0);
    return return_node(call, xmlSetData(node, call.string_arg(1)) ? node : nullptr);
}

// Name and value are checked separately, so a call in which both are bad is reported twice, each
// time with the role of the text concerned.
BuiltinResult set_attribute(BuiltinCall& call) {
    xml_node* const node = node_arg(call, 0);
    const std::string_view name = call.string_arg(1);
    const std::string_view value = call.string_arg(2);
    xml_check_tss_arg(name, "attribute name", "xmlSetAttribute");
    xml_check_tss_arg(value, "attribute value", "xmlSetAttribute");
    return return_node(call, xmlSetAttribute(node, name, value) ? node : nullptr);
}

BuiltinResult delete_attribute(BuiltinCall& call) {
    xml_node* const node = node_arg(call, 0);
    return return_node(call, xmlDeleteAttribute(node, call.string_arg(1)) ? node : nullptr);
}

BuiltinResult rewrite_data_element(BuiltinCall& call) {
    xml_node* const node = node_arg(call, 0);
    // Shortened before the check and the rewrite, so an overlong name selects the same child
    // elements here as it does when they are read.
    const std::string_view name = name_arg(call, 1);
    const std::string_view data = call.string_arg(2);
    xml_check_tss_arg(name, "data element name", "xmlRewriteDataElement");
    xml_check_tss_arg(data, "data element data", "xmlRewriteDataElement");
    // Success is 0 here, unlike the setters above, whose results are tested as true. The process's
    // current context goes along because the call may have to add an element.
    const bool done = xmlRewriteDataElement(node, name, data, current_xml_context(call.process())) == 0;
    return return_node(call, done ? node : nullptr);
}

// Each signature must list its arguments in the order its handler reads them. The rows with
// alloc_form therefore begin with the variable, and those with get_form end with it. A new kind of
// text needs one struct and four rows, with no new handler.
constexpr builtin_entry kContentBuiltins[] = {
    {"xmlgetname", get_form<Name>, "[long] (long node, ref string value())",
     "Puts an element's name into the variable; the node, or 0 and the variable unchanged for another kind of node."},
    {"xmlgetnamelength", length_form<Name>, "long (long node)", "The length of an element's name, or -1."},
    {"xmlname$", string_form<Name>, "string (long node, [const string otherwise()])",
     "An element's name, or the default."},
    {"xmlallocname", alloc_form<Name>, "[long] (ref string value(), long node, [const string otherwise()])",
     "Gives the BASED variable storage holding an element's name (or the default)."},
    {"xmlgetdata", get_form<Data>, "[long] (long node, ref string value())",
     "Puts the data text of the node (an element's, a data node's, a processing instruction's) into the variable; the "
     "node, or 0 and the variable unchanged when it has none."},
    {"xmlgetdatalength", length_form<Data>, "long (long node)", "The length of the node's data text, or -1."},
    {"xmldata$", string_form<Data>, "string (long node, [const string otherwise()])",
     "The node's data text, or the default."},
    {"xmlallocdata", alloc_form<Data>, "[long] (ref string value(), long node, [const string otherwise()])",
     "Gives the BASED variable storage holding the node's data text (or the default)."},
    {"xmlgetdataelement", get_form<DataElement>, "[long] (long node, const string name(), ref string value())",
     "xmlgetdataelement(node, name, variable) puts the data texts of the node's child elements of the name into the "
     "variable; the node, or 0 and the variable unchanged when there is none."},
    {"xmlgetdataelementlength", length_form<DataElement>, "long (long node, const string name())",
     "The length of the data texts of the node's child elements of the name, or -1."},
    {"xmldataelement$", string_form<DataElement>, "string (long node, const string name(), [const string otherwise()])",
     "The data texts of the node's child elements of the name, or the default."},
    {"xmlallocdataelement", alloc_form<DataElement>,
     "[long] (ref string value(), long node, const string name(), [const string otherwise()])",
     "Gives the BASED variable storage holding the data texts of the child elements of the name (or the default)."},
    {"xmlgetattribute", get_form<Attribute>, "[long] (long node, const string name(), ref string value())",
     "xmlgetattribute(node, name, variable) puts the value of the element's attribute of the name into the variable; "
     "the node, or 0 and the variable unchanged when there is none."},
    {"xmlgetattributelength", length_form<Attribute>, "long (long node, const string name())",
     "The length of the value of the element's attribute of the name, or -1."},
    {"xmlattribute$", string_form<Attribute>, "string (long node, const string name(), [const string otherwise()])",
     "The value of the element's attribute of the name, or the default."},
    {"xmlallocattribute", alloc_form<Attribute>,
     "[long] (ref string value(), long node, const string name(), [const string otherwise()])",
     "Gives the BASED variable storage holding the attribute's value (or the default)."},
    {"xmlgetattributename", get_form<AttributeName>, "[long] (long node, long position, ref string value())",
     "xmlgetattributename(node, position, variable) puts the name of the element's attribute at the position into the "
     "variable; the node, or 0 and the variable unchanged when there is none."},
    {"xmlgetattributenamelength", length_form<AttributeName>, "long (long node, long position)",
     "The length of the name of the attribute at the position, or -1."},
    {"xmlattributename$", string_form<AttributeName>, "string (long node, long position, [const string otherwise()])",
     "The name of the element's attribute at the position, or the default."},
    {"xmlallocattributename", alloc_form<AttributeName>,
     "[long] (ref string value(), long node, long position, [const string otherwise()])",
     "Gives the BASED variable storage holding the name of the attribute at the position (or the default)."},
    {"xmlsetname", set_name, "[long] (long node, const string name())",
     "Renames the element; other kinds of node fail. The node, or 0 on a failure."},
    {"xmlsetdata", set_data, "[long] (long node, const string text())",
     "Replaces the text of the data node; other kinds fail. The node, or 0 on a failure."},
    {"xmlsetattribute", set_attribute, "[long] (long node, const string name(), const string value())",
     "xmlsetattribute(node, name, value) sets the element's attribute, adding it when it is missing. The node, or 0 on "
     "a failure."},
    {"xmldeleteattribute", delete_attribute, "[long] (long node, const string name())",
     "Removes the element's attribute of the name. The node, or 0 on a failure."},
    {"xmlrewritedataelement", rewrite_data_element, "[long] (long node, const string name(), const string text())",
     "xmlrewritedataelement(node, name, data) sets the data text of each child element of the name, adding one when "
     "there is none. The node, or 0 on a failure."},
};

}  // namespace

// Hands over the table for registration, readers and setters together.
BuiltinFamily xml_content_builtins() {
    return {"XML node contents", kContentBuiltins};
}

}  // namespace tarv::builtins
