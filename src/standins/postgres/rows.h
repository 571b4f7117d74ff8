#pragma once

#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::postgres {

/// PostgreSQL's numbers for the types that pass through here.
enum class Type : Oid {
    kBytes = 17,
    kBigInteger = 20,
    kSmallInteger = 21,
    kInteger = 23,
    kText = 25,
    kDouble = 701,
    kPaddedText = 1042,
    kDate = 1082,
    kTimestamp = 1114,
};

/// Values travel in PostgreSQL's binary form, both ways, so none of them is ever read as SQL.
struct Parameter {
    Type type;
    std::optional<std::string> bytes;  // nothing is NULL
};

struct Field {
    Type type;
    std::optional<std::string_view> bytes;
};

/// The answer to a statement. Its size and the types of its columns are read once, as each row asks for them.
class Rows {
public:
    Rows() = default;
    explicit Rows(PGresult* result) : result_(result), size_(PQntuples(result)) {
        const int width = PQnfields(result);
        types_.reserve(width);
        for (int column = 0; column < width; ++column) types_.push_back(static_cast<Type>(PQftype(result, column)));
    }

    PGresult* result() const { return result_.get(); }
    int size() const { return size_; }
    int width() const { return static_cast<int>(types_.size()); }
    const std::vector<Type>& types() const { return types_; }

    /// That of a column that is not there is libpq's.
    Type type(int column) const { return column >= 0 && column < width() ? types_[column] : Type{InvalidOid}; }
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
    std::vector<Type> types_;
};

}  // namespace tarv::postgres
