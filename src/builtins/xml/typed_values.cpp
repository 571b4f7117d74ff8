/*
 * Translates column types into XML data types and gives programs a builtin that stores a node's
 * text in a variable. The builtin checks its arguments, describes the conversion and leaves the
 * reading to xml_to_symbol. array_extents gives reading and writing the same view of an array's
 * shape.
 */
#include "builtins/xml/typed_values.h"

#include "builtins/xml/arguments.h"
#include "builtins/xml/process_contexts.h"
#include "vm/values/access.h"

namespace tarv::builtins {
namespace {

BuiltinResult node_to_symbol(BuiltinCall& call) {
    mir_symbol& variable = call.arg(0);
    xml_node* const node = node_arg(call, 1);
    // Only the low byte of the code counts: 261 is taken as 5.
    const auto type = static_cast<ColumnType>(call.long_arg(2) & UINT8_MAX);
    if (!xml_node_is_valid(node) || !variable.has(sym::kType) || !has_readable_value(variable)) {
        return call.return_long(-1);
    }
    XmlConversion conversion{.dt = xml_data_type_of(type),
                             .context = current_xml_context(call.process()),
                             .fixed_length = true,
                             .time_as_number = type == QDM_TIME};
    // Zero bytes stored count as a failure too. That is how a column type without an XML type, for
    // which nothing is stored, comes to return -1.
    return call.return_long(xml_to_symbol(*node, variable, conversion).value_or(0) > 0 ? 0 : -1);
}

constexpr builtin_entry kValueBuiltins[] = {
    {"xmlnodetosymbol", node_to_symbol, "[long] (ref void variable, long node, long column.type)",
     "xmlnodetosymbol(variable, node, type) stores the node's text into the variable as the type code says; 0, or -1."},
};

}  // namespace

XmlDataType xml_data_type_of(ColumnType type) {
    // Date and time are tested first, because the switch sees only how a type is stored and would
    // take them for plain values.
    if (type == QDM_DATE) return XmlDataType::kDate;
    if (type == QDM_TIME) return XmlDataType::kDateTime;
    switch (storage_type(type)) {
        case QDM_CHAR: return XmlDataType::kUi1;
        case QDM_SHORT: return XmlDataType::kI2;
        case QDM_LONG: return XmlDataType::kI4;
        case QDM_FLOAT: return XmlDataType::kR4;
        case QDM_DOUBLE: return XmlDataType::kR8;
        case QDM_STRING:
        case QDM_MBSTRING: return XmlDataType::kString;
        case QDM_RAW: return XmlDataType::kBinBase64;
        default: return XmlDataType::kUnknown;
    }
}

std::vector<int32_t> array_extents(const mir_symbol& symbol) {
    std::vector<int32_t> extents = symbol_dimensions(symbol);
    // The last dimension of a string is its length. Ten strings of 81 bytes have the extents 10
    // and 81 and give just 10; a single string gives none and so counts as one value.
    if (symbol.has(sym::STRING) && !extents.empty()) extents.pop_back();
    return extents;
}

BuiltinFamily xml_value_builtins() {
    return {"XML as values", kValueBuiltins};
}

}  // namespace tarv::builtins
