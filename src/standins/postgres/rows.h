#pragma once

#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarv::postgres {

/// PostgreSQL's numbers for the types that pass through here.
enum class Type : Oid {
    kUnknown = 0,  // of a parameter: the server infers it from where the marker stands
    kBoolean = 16,
    kBytes = 17,
    kRowId = 27,
    kBigInteger = 20,
    kSmallInteger = 21,
    kInteger = 23,
    kText = 25,
    kReal = 700,
    kDouble = 701,
    kPaddedText = 1042,
    kVaryingText = 1043,
    kDate = 1082,
    kTimestamp = 1114,
    kTimestampWithZone = 1184,
    kInterval = 1186,
    kNumeric = 1700,
};

/// Values travel in PostgreSQL's binary form, both ways, so none of them is ever read as SQL. A parameter may come
/// as text instead, which the server reads as a value of its type: the only form for one of a type left to the server.
struct Parameter {
    Type type;
    std::optional<std::string> bytes;  // nothing is NULL
    bool as_text = false;
};

struct Field {
    Type type;
    std::optional<std::string_view> bytes;
};

/// The answer to a statement. Its size and width are read once, as each row asks for them; the types of its columns
/// stay in the result, so that an answer takes no memory beside it.
class Rows {
public:
    Rows() = default;
    explicit Rows(PGresult* result) : result_(result), size_(PQntuples(result)), width_(PQnfields(result)) {}

    PGresult* result() const { return result_.get(); }
    int size() const { return size_; }
    int width() const { return width_; }

    /// That of a column that is not there is libpq's, which is not asked: it would complain.
    Type type(int column) const {
        return column >= 0 && column < width_ ? static_cast<Type>(PQftype(result(), column)) : Type{InvalidOid};
    }
    /// Nothing for NULL.
    std::optional<std::string_view> value(int row, int column) const {
        // Only an empty value can be NULL.
        const int length = PQgetlength(result(), row, column);
        if (length == 0 && PQgetisnull(result(), row, column)) return std::nullopt;
        return std::string_view(PQgetvalue(result(), row, column), length);
    }
    Field at(int row, int column) const { return {type(column), value(row, column)}; }

private:
    struct Clear {
        void operator()(PGresult* result) const { PQclear(result); }
    };
    std::unique_ptr<PGresult, Clear> result_;
    int size_ = 0;
    int width_ = 0;
};

}  // namespace tarv::postgres
