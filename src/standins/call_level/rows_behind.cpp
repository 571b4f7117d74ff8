#include "standins/call_level/rows_behind.h"

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>

#include "standins/postgres/numeric_text.h"
#include "util/bytes.h"

namespace tarv::call_level {
namespace {

using postgres::Token;

std::atomic<uint64_t> changes;

struct Comparison {
    size_t key;  // its column's place in the order
    bool is_equality;
    size_t marker;
};

class ConditionReader {
public:
    ConditionReader(TokenSpan select, std::vector<TokenSpan> keys, bool ascending)
        : select_(select), keys_(std::move(keys)), ascending_(ascending) {}

    /// `k = ?` or `k > ?` for a column of the order.
    std::optional<Comparison> comparison(TokenSpan tokens) const {
        tokens = without_parentheses(tokens);
        for (size_t key = 0; key < keys_.size(); ++key) {
            const TokenSpan column = keys_[key];
            if (tokens.size() <= column.size() ||
                !std::ranges::equal(tokens.first(column.size()), column, {}, &Token::text, &Token::text)) {
                continue;
            }
            const std::string& relation = tokens[column.size()].text;
            const TokenSpan value = tokens.subspan(column.size() + 1);
            if ((relation != "=" && relation != (ascending_ ? ">" : "<")) || !is_parameter(value)) return std::nullopt;
            const auto marker = std::ranges::find(value, Token::Kind::kMarker, &Token::kind);
            return Comparison{key, relation == "=", marker_number(&*marker)};
        }
        return std::nullopt;
    }

private:
    size_t marker_number(const Token* marker) const {
        return static_cast<size_t>(std::count_if(
            select_.data(), marker, [](const Token& token) { return token.kind == Token::Kind::kMarker; }));
    }

    TokenSpan select_;
    std::vector<TokenSpan> keys_;
    bool ascending_;
};

/// The place in the order of the column that an alternative puts behind the row, when all before it are equal.
std::optional<size_t> alternative(const ConditionReader& reader, TokenSpan tokens, std::vector<Comparison>& found) {
    std::vector<Comparison> parts;
    for (const TokenSpan factor : split_at(without_parentheses(tokens), "AND")) {
        const std::optional<Comparison> part = reader.comparison(factor);
        if (!part) return std::nullopt;
        parts.push_back(*part);
    }
    const auto strict = std::ranges::find(parts, false, &Comparison::is_equality);
    if (strict == parts.end() || std::ranges::count(parts, false, &Comparison::is_equality) != 1) return std::nullopt;
    const size_t key = strict->key;
    for (size_t before = 0; before < key; ++before) {
        if (std::ranges::count(parts, before, &Comparison::key) != 1) return std::nullopt;
    }
    if (parts.size() != key + 1) return std::nullopt;
    found.insert(found.end(), parts.begin(), parts.end());
    return key;
}

}  // namespace

std::vector<int> markers_behind_a_row(TokenSpan select, const std::vector<int>& order) {
    const size_t where = postgres::find_outermost(select, "WHERE");
    if (order.empty() || where == select.size()) return {};
    const bool ascending = order.front() > 0;
    const std::vector<TokenSpan> items =
        split_at(select.first(postgres::find_outermost(select, "FROM")).subspan(1), ",");
    std::vector<TokenSpan> keys;
    for (const int position : order) {
        const size_t item = std::abs(position);
        if ((position > 0) != ascending || item > items.size() || !is_exactly(items[item - 1], "_ . _")) return {};
        keys.push_back(items[item - 1]);
    }

    const ConditionReader reader(select, keys, ascending);
    const TokenSpan condition = without_parentheses(select.subspan(where + 1));
    std::vector<Comparison> comparisons;
    std::vector<bool> behind(keys.size());
    for (const TokenSpan each : split_at(condition, "OR")) {
        const std::optional<size_t> key = alternative(reader, each, comparisons);
        if (!key || behind[*key]) return {};
        behind[*key] = true;
    }
    if (!std::ranges::all_of(behind, std::identity())) return {};

    const auto markers = static_cast<size_t>(std::ranges::count(select, Token::Kind::kMarker, &Token::kind));
    std::vector<int> columns(markers, -1);
    for (const Comparison& comparison : comparisons) {
        if (comparison.marker >= markers || columns[comparison.marker] >= 0) return {};
        columns[comparison.marker] = std::abs(order[comparison.key]) - 1;
    }
    if (std::ranges::count(columns, -1) != 0) return {};
    return columns;
}

namespace {

/// A field in the text that the server would read back as its value; nothing for a type that has no one such text.
std::optional<std::string> exact_text(const postgres::Field& field) {
    ByteReader in(*field.bytes);
    switch (field.type) {
        case postgres::Type::kSmallInteger: return std::to_string(in.read<int16_t>());
        case postgres::Type::kInteger: return std::to_string(in.read<int32_t>());
        case postgres::Type::kBigInteger: return std::to_string(in.read<int64_t>());
        case postgres::Type::kNumeric: return postgres::numeric_text(*field.bytes);
        case postgres::Type::kText:
        case postgres::Type::kVaryingText:
        case postgres::Type::kPaddedText: return std::string(*field.bytes);
        default: return std::nullopt;
    }
}

}  // namespace

bool is_value_of(const postgres::Field& field, const postgres::Parameter& value) {
    if (!field.bytes || !value.bytes) return false;
    if (value.as_text) {
        // A value sent as text is the field's value when it is the field's own text; any other spelling of it is
        // taken as another value, which only costs a read.
        std::optional<std::string> text = exact_text(field);
        if (!text) return false;
        if (field.type != postgres::Type::kPaddedText) return *text == *value.bytes;
        // Compared as a padded text unless the value is typed as another.
        std::string_view other = *value.bytes;
        const bool padded = value.type != postgres::Type::kText && value.type != postgres::Type::kVaryingText;
        if (padded) other = other.substr(0, other.find_last_not_of(' ') + 1);
        return std::string_view(*text).substr(0, text->find_last_not_of(' ') + 1) == other;
    }
    if (field.type == value.type) {
        // Mostly a key of four or eight bytes, which same_bytes() compares without a call.
        const std::string_view bytes = *field.bytes;
        return bytes.size() == value.bytes->size() && same_bytes(bytes.data(), value.bytes->data(), bytes.size());
    }
    if (field.type != postgres::Type::kPaddedText || value.type != postgres::Type::kText) return false;
    const std::string_view text = *field.bytes;
    return text.substr(0, text.find_last_not_of(' ') + 1) == *value.bytes;
}

void note_change() {
    ++changes;
}

uint64_t changes_so_far() {
    return changes;
}

}  // namespace tarv::call_level
