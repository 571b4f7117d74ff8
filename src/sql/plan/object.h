// The root of every object of a statement's plan: plan nodes, value expressions, search conditions, FROM items, select
// items, sort specifications, set clauses, hints and expression lists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tarv {

/// Every plan object is deleted through this root. `lineNumber` is the line of the statement text (counted from 1)
/// at which the parser built the object, 0 when none was set; every SQLExSyntaxError raised about an object carries
/// its line, so that the statement can report where the fault lies. Copying an object copies its line; an
/// expression that replaces another during name resolution takes over the line of the one it replaces.
class SQLVTObject {
public:
    SQLVTObject() = default;
    SQLVTObject(const SQLVTObject&) = default;
    SQLVTObject& operator=(const SQLVTObject&) = default;
    virtual ~SQLVTObject() = default;

    /// Throws SQLExSyntaxError with `state`, native code 302, `message` and this object's line.
    [[noreturn]] void RaiseSyntaxError(std::string_view state, std::string message) const;

    int32_t lineNumber = 0;
};

using SQLVTObjectPtr = std::unique_ptr<SQLVTObject>;

}  // namespace tarv
