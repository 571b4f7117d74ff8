#include "builtins/libraries/method_request.h"

#include "text/char_tables.h"
#include "util/strings.h"
#include "xml/search.h"

namespace tarv::builtins {
namespace {

constexpr size_t kMaxName = 127;
constexpr size_t kMaxParameterName = 255;

/// Returns what is wrong, or the empty text.
std::string read_name(xml_node* element, const char* tag, std::string& name) {
    if (!element) return formatted("tag <constructor><%s> not found", tag);
    name = xmlGetData(element).value_or("").substr(0, kMaxName);
    return name.empty() ? formatted("tag <%s> has no data", tag) : "";
}

std::string read_request(xml_node& document, MethodRequest& request) {
    xml_node* const constructor = xmlFindFirstMatch(&document, "<constructor>");
    if (!constructor) return "tag <constructor> not found";
    if (xmlGetAttributeValue(constructor, "language") != "TarvDLL") {
        return "attribute language has wrong value (not TarvDLL)";
    }

    std::string error = read_name(xmlFindFirstMatch(constructor, "<constructor><dll>"), "dll", request.library);
    if (!error.empty()) return error;
    TSSstrntolower_sb(std::span(request.library).subspan(request.library.find_last_of("/\\") + 1));

    xml_node* const method = xmlFindFirstMatch(constructor, "<constructor><method>");
    error = read_name(method, "method", request.method);
    if (!error.empty()) return error;
    TSSstrntolower_sb(request.method);
    request.result = ValueDescription(method);
    if (request.result.dt == XmlDataType::kUnknown) return request.result.unknown_type_message();

    for (xml_node* node = xmlFindFirstMatch(constructor, "<constructor><parameters>fChild"); node; node = node->next) {
        request.parameters.emplace_back(node);
    }
    return {};
}

}  // namespace

ValueDescription::ValueDescription(xml_node* element) : element(element) {
    if (!element) return;
    name = xmlGetNameValue(element).value_or("").substr(0, kMaxParameterName);
    dt = xmlGetDt(element).type;
    ct = xmlGetCt(element);
    const std::optional<std::string_view> scope = xmlGetAttributeValue(element, "scope");
    goes_in = scope == "in" || scope == "inout";
    comes_back = scope == "out" || scope == "inout";
}

std::string ValueDescription::unknown_type_message() const {
    return formatted("wrong or unknown dt attribute (%s) in <method>", std::string(xmlGetDt(element).text).c_str());
}

MethodRequest xdParseConstructor(xml_node& document) {
    MethodRequest request;
    request.error = read_request(document, request);
    return request;
}

}  // namespace tarv::builtins
