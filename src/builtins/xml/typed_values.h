#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/common/column_type.h"
#include "vm/builtin_registry.h"
#include "vm/values/symbol.h"
#include "xml/accessors.h"
#include "xml/context.h"

// 4GL values as XML. A single value is the text of an element, read and written by a data type. An array has a child
// for each index of a dimension, from 0, and these may be missing or out of order:
//
//     <grid dt="i4" ct="array" dims="2,3"><e1><e0>7</e0><e2>9</e2></e1></grid>

namespace tarv::builtins {

/// The circumstances of one conversion, in either direction.
struct XmlConversion {
    XmlDataType dt;
    xml_context& context;  // for the nodes that are made
    /// What went wrong; some failures leave it empty.
    std::string message = {};

    // These two matter only when reading.
    bool fixed_length = false;    // a string counts with its whole field
    bool time_as_number = false;  // a string gets the seconds of a date and time, and not its text
};

/// Stores a node's value, or into an array the values of its children. Returns the number of bytes stored, which
/// for a text includes its NUL.
std::optional<size_t> xml_to_symbol(xml_node& node, mir_symbol& destination, XmlConversion& conversion);

/// Adds a value to `parent`. `parameter` is the element from which the value came; null for a function's result.
bool symbol_to_xml(xml_node& parent, const xml_node* parameter, std::string_view name, XmlContainer container,
                   const mir_symbol& value, XmlConversion& conversion);

/// The extents of an array, outermost first, from its attribute "dims" or else from its children. For kString the
/// length of the strings follows.
std::optional<std::vector<int32_t>> xdGetDimensions(xml_node& array, XmlDataType dt);

/// kUnknown when XML has no type for such a column.
XmlDataType xml_data_type_of(ColumnType type);

/// The extents of a symbol without the length of its strings; none for a single value.
std::vector<int32_t> array_extents(const mir_symbol& symbol);

BuiltinFamily xml_value_builtins();

}  // namespace tarv::builtins
