// The numbers of the display-server protocol, from the client's side: message types, attributes with the data type
// of each, and event kinds. The client keeps its own tables, so that it can judge the runtime's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dspeer {

enum class DataType {
    kNone = 0,
    kInt = 1,
    kLong = 2,
    kString = 3,
    kData = 4,
    kShorts = 5,
    kLongs = 6,
    kPoints = 8,
    kArgList = 9
};

struct AttributeInfo {
    std::string_view name;
    DataType type;
};

/// Null for an id outside 1 to 367.
const AttributeInfo* attribute_info(int id);
/// By name, or by number.
std::optional<int> attribute_id(std::string_view name);

/// "type N" for a number without a name.
std::string message_name(int type);
std::optional<int> message_type(std::string_view name);

/// "kind N" for a kind without a name.
std::string event_name(int kind);
/// By name, with or without its DsN, or by number.
std::optional<int> event_kind(std::string_view name);

}  // namespace dspeer
