#pragma once

#include <string>
#include <vector>

#include "xml/accessors.h"

// A call of a library's function, as a document:
//
//     <constructor language="TarvDLL">
//         <dll>otccomdll0001</dll>
//         <method scope="out" dt="i4">split</method>
//         <parameters><text scope="in">a b</text><head scope="out" dims="10"/></parameters>
//     </constructor>

namespace tarv::builtins {

/// What an element says of a parameter, or of the function's result. All is unknown when there is no element.
struct ValueDescription {
    explicit ValueDescription(xml_node* element = nullptr);

    /// The complaint about a data type that is not known.
    std::string unknown_type_message() const;

    xml_node* element;
    std::string name;
    XmlDataType dt = XmlDataType::kUnknown;
    XmlContainer ct = XmlContainer::kNone;
    bool goes_in = false;
    bool comes_back = false;
};

struct MethodRequest {
    std::string library;
    std::string method;
    ValueDescription result;
    std::vector<ValueDescription> parameters;
    std::string error;  // empty when the document is in order
};

MethodRequest xdParseConstructor(xml_node& document);

}  // namespace tarv::builtins
