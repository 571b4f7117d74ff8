/*
 * Values become typed byte buffers with an indicator each, and a descriptor that points into them
 * carries parameters to the driver and fetched rows back. The free functions take a statement
 * through the driver's calls in order: prepare, declare, open, fetch and close, or prepare and
 * execute. Between those calls statements and cursors are found again by their names, so a name
 * has to be the same in each step. Results are the driver's codes, 0 for success, and details of
 * the last call are read from esql_status().
 */
#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "driver/informix/esql/esql.h"

namespace tarv::test {

using namespace esql;

/// A host variable's value; monostate is NULL.
using Value = std::variant<std::monostate, int32_t, double, std::string>;

/// Host variables and the descriptor that lists them.
class Variables {
public:
    /// Parameters: an integer, a double or a text each.
    explicit Variables(const std::vector<Value>& values) {
        // A text gets one byte more than its characters, for the terminating zero: "bob" takes 4.
        // NULL has no type of its own and becomes a text of 2 bytes.
        for (const Value& value : values) {
            if (std::holds_alternative<int32_t>(value))
                add(kHostInteger, 4);
            else if (std::holds_alternative<double>(value))
                add(kHostDouble, 8);
            else
                add(kHostText,
                    std::holds_alternative<std::string>(value) ? std::get<std::string>(value).size() + 1 : 2);
        }
        // set() writes into buffers and indicators that must exist, so it runs after the loop that
        // adds them.
        for (size_t i = 0; i < values.size(); ++i) set(i, values[i]);
    }
    /// Columns of these types and lengths.
    static Variables columns(const std::vector<std::pair<int16_t, int32_t>>& shape) {
        Variables variables({});
        for (auto [type, length] : shape) variables.add(type, length);
        return variables;
    }

    // The entries point into this object's own vectors and are built anew at each call. The result
    // holds while the object lives in place; a copy needs a call of its own.
    Descriptor* descriptor() {
        entries_.resize(data_.size());
        for (size_t i = 0; i < data_.size(); ++i) {
            entries_[i] = {};
            entries_[i].type = types_[i];
            entries_[i].length = static_cast<int32_t>(data_[i].size());
            entries_[i].data = data_[i].data();
            entries_[i].indicator = &indicators_[i];
        }
        descriptor_ = {};
        descriptor_.count = static_cast<int32_t>(entries_.size());
        descriptor_.entries = entries_.data();
        return &descriptor_;
    }

    void set(size_t i, const Value& value) {
        // For NULL the indicator alone changes, and the buffer keeps its former bytes.
        indicators_[i] = std::holds_alternative<std::monostate>(value) ? -1 : 0;
        // Nothing is converted or measured here: the value must have the type the variable was
        // made with, and a text must fit with its zero.
        if (auto* number = std::get_if<int32_t>(&value)) std::memcpy(data_[i].data(), number, 4);
        if (auto* number = std::get_if<double>(&value)) std::memcpy(data_[i].data(), number, 8);
        if (auto* text = std::get_if<std::string>(&value))
            std::memcpy(data_[i].data(), text->c_str(), text->size() + 1);
    }

    Value value(size_t i) const {
        // Only -1 stands for NULL; with another indicator the bytes are decoded.
        if (indicators_[i] == -1) return {};
        const char* data = data_[i].data();
        switch (types_[i]) {
            case kHostShort: return int32_t{load<int16_t>(data)};
            case kHostInteger: return load<int32_t>(data);
            case kHostFloat: return double{load<float>(data)};
            case kHostDouble: return load<double>(data);
            // A fixed text has no terminator, so the whole buffer is the value, blanks included.
            // Other texts end at their first zero byte.
            case kHostFixedText: return std::string(data, data_[i].size());
            default: return std::string(data);
        }
    }
    template <class T>
    T as(size_t i) const {
        // Reads the raw bytes whatever the type and indicator say; T must be trivially copyable
        // and no larger than the buffer.
        T value;
        std::memcpy(&value, data_[i].data(), sizeof value);
        return value;
    }
    template <class T>
    void put(size_t i, const T& value) {
        std::memcpy(data_[i].data(), &value, sizeof value);
        indicators_[i] = 0;
    }
    int16_t indicator(size_t i) const { return indicators_[i]; }
    /// The bytes of the variable, to see that nothing was written past its length.
    const std::vector<char>& bytes(size_t i) const { return data_[i]; }

private:
    void add(int16_t type, size_t length) {
        types_.push_back(type);
        // The fill is neither zero nor blank, so a byte that the driver left alone can be told
        // from a terminator or padding.
        data_.emplace_back(length, '\x7f');
        indicators_.push_back(0);
    }
    template <class T>
    static T load(const char* bytes) {
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }

    // The first three vectors run in parallel: index i is one variable in each, and add() extends
    // them together.
    std::vector<int16_t> types_;
    std::vector<std::vector<char>> data_;
    std::vector<int16_t> indicators_;
    std::vector<DescriptorEntry> entries_;
    Descriptor descriptor_{};
};

inline int32_t sqlcode() {
    return esql_status()->sqlcode;
}
inline int32_t isam() {
    return esql_status()->diagnostics[kIsamError];
}
inline int32_t rows_processed() {
    return esql_status()->diagnostics[kRowsProcessed];
}

/// The cursor `cursor` declared for the statement `statement` prepared from `sql`, and opened.
inline int32_t open_cursor(const std::string& statement, const std::string& cursor, const std::string& sql,
                           Variables* parameters = nullptr) {
    // The statement must be prepared under its name first, because the declaration looks it up by
    // that name.
    if (int32_t code = esql_prepare(statement.c_str(), sql.c_str())) return code;
    Named* declared = esql_locate(cursor.c_str(), kLocateNewCursor);
    if (int32_t code =
            esql_declare(declared, cursor.c_str(), esql_locate(statement.c_str(), kLocateDeclaredStatement), 0))
        return code;
    return esql_open(esql_locate(cursor.c_str(), kLocateCursor), parameters ? parameters->descriptor() : nullptr,
                     parameters != nullptr);
}

inline int32_t fetch(const std::string& cursor, Variables& row) {
    return esql_fetch(esql_locate(cursor.c_str(), kLocateCursor), row.descriptor());
}

/// The integers of the first column of a query's rows; -SQLCODE on a failure.
inline std::vector<int32_t> integers(const std::string& sql) {
    // A failure stands in the result as the code the call returned: alone if opening fails, behind
    // the rows already read if a fetch fails. The regular end, kNotFound, adds nothing.
    if (int32_t code = open_cursor("s_integers", "c_integers", sql)) return {code};
    std::vector<int32_t> found;
    auto row = Variables::columns({{kHostInteger, 4}});
    int32_t code;
    while ((code = fetch("c_integers", row)) == 0) found.push_back(std::get<int32_t>(row.value(0)));
    if (code != kNotFound) found.push_back(code);
    esql_close(esql_locate("c_integers", kLocateCursor));
    return found;
}

inline int32_t execute(const std::string& sql, Variables* parameters = nullptr) {
    if (!parameters) return esql_execute_immediate(sql.c_str());
    // Parameters need a prepared statement; each such call prepares anew under the same name.
    if (int32_t code = esql_prepare("s_execute", sql.c_str())) return code;
    return esql_execute(esql_locate("s_execute", kLocateStatement), parameters->descriptor());
}

}  // namespace tarv::test
