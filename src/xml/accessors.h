#pragma once

// Reading and changing single nodes. A node of the wrong type gives nothing, null, 0 or false.
// The views last until the text that they show is changed.

#include <optional>
#include <string>

#include "xml/node.h"

namespace tarv {

std::optional<XmlType> xmlGetType(const xml_node* node);
std::optional<std::string_view> xmlGetNameValue(const xml_node* node);
bool xmlSetName(xml_node* node, std::string_view name);

/// The node's text, or the texts below it with blanks between them.
std::optional<std::string> xmlGetData(xml_node* node);
/// The length of what xmlGetData gives.
std::optional<size_t> xmlGetDataLength(xml_node* node);
bool xmlSetData(xml_node* node, std::string_view text);

/// The data of all children of that name, one after the other; nothing when there is none.
std::optional<std::string> xmlGetDataElement(xml_node* parent, std::string_view name,
                                             const char* label = "xmlGetDataElement");
/// Room enough for that: it also counts a blank between the children.
std::optional<size_t> xmlGetDataElementLength(xml_node* parent, std::string_view name);

std::optional<std::string_view> xmlGetAttributeValue(const xml_node* node, std::string_view name);
/// The name of an attribute, counted from 1; a lower number means the first.
std::optional<std::string_view> xmlGetAttributeNameValue(const xml_node* node, int32_t number);
int32_t xmlGetNumAttributes(const xml_node* node);
bool xmlSetAttribute(xml_node* node, std::string_view name, std::string_view value);
/// True also when there is no such attribute.
bool xmlDeleteAttribute(xml_node* node, std::string_view name);

xml_node* xmlGetParent(const xml_node* node);
xml_node* xmlGetFChild(const xml_node* node);
xml_node* xmlGetLChild(const xml_node* node);
xml_node* xmlGetRSib(const xml_node* node);
xml_node* xmlGetLSib(const xml_node* node);

int32_t xmlGetNumChilds(const xml_node* node);
int32_t xmlGetNumSib(const xml_node* node);
int32_t xmlGetRNumSib(const xml_node* node);
int32_t xmlGetLNumSib(const xml_node* node);

enum class XmlDataType {
    kUnknown,
    kString,
    kI1,
    kUi1,
    kI2,
    kUi2,
    kI4,
    kUi4,
    kI8,
    kUi8,
    kR4,
    kR8,
    kBoolean,
    kDateTime,
    kDateTimeTz,
    kDate,
    kTime,
    kTimeTz,
    kFixed,
    kBinBase64,
    kXmlNode,
};
struct DeclaredType {
    XmlDataType type;
    std::string_view text;  // the attribute dt, or what stood in the way of reading it
};
/// An element without that attribute holds a string.
DeclaredType xmlGetDt(const xml_node* node);
std::string_view xml_data_type_name(XmlDataType type);

enum class XmlContainer { kNone, kArray, kElements };
/// From the attribute ct.
XmlContainer xmlGetCt(const xml_node* node);

}  // namespace tarv
