#include "sql/exec/differential/sql_printer.h"

#include <array>

#include "util/strings.h"

namespace tarv::test {
namespace {

using enum ExpressionKind;

// Day 1 of the engine is 1 January 0001, whose Julian day number is 1721425.5.
constexpr const char* kJulianOfDayZero = "1721424.5";

/// The INTEGER value of a sum or product, which the engine refuses as "22003" outside 32 bits: so does the judge,
/// unless the judge is told to wrap.
void checked32(sqlite3_context* context, int, sqlite3_value** arguments) {
    // NULL must pass through, since SUM gives NULL when it meets no value, and
    // `sqlite3_value_int64` would read that as 0.
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) return sqlite3_result_null(context);
    const int64_t value = sqlite3_value_int64(arguments[0]);
    if (sqlite_integers_checked && (value < INT32_MIN || value > INT32_MAX))
        return sqlite3_result_error(context, "Numeric value out of range", -1);
    // The low 32 bits are kept, so 2147483648 becomes -2147483648. A value that already fits is
    // unchanged.
    sqlite3_result_int64(context, static_cast<int32_t>(static_cast<uint32_t>(value)));
}

// SQLite 3.40 answers "database disk image is malformed" when an index in memory of one-column keys, such as it
// builds for IN and UNION, is given '' and ' ' in turn, which are equal under RTRIM: SELECT 'x' COLLATE RTRIM IN ('',
// ' ', '') is enough. So the SQL printed here asks for no such index: IN compares strings without their trailing
// blanks, and a union of one string column groups its rows.

class Printer {
public:
    // Both arguments are kept by reference or pointer, so they must outlive the printer. A null
    // `padding` means that no union is padded.
    Printer(const std::vector<Table>& tables, const UnionPadding* padding) : tables_(tables), padding_(padding) {}

    std::string relation(const Relation& relation);

private:
    using Scope = std::vector<std::string>;

    // Appends to `scope` rather than replacing it, which lets a join call it twice on one scope to
    // set the right columns after the left ones.
    std::string from(const Relation& relation, Scope* scope);
    std::string names(const Scope& scope, size_t count);
    std::string expression(const Expression& expression);
    std::string text_of(const Expression& expression);
    std::string projection(const Relation& relation, bool members);
    std::string member(const Expression& expression);
    std::string arithmetic(const Expression& expression, const char* operation);
    std::string condition(const Condition& condition);
    std::string row_value(const std::vector<ExpressionPtr>& operands, size_t first, size_t count);
    std::string subquery(const Relation& relation);
    std::string set_function(const GroupOutput& output);

    std::string padded(const Relation& relation, const std::string& united);

    const std::vector<Table>& tables_;
    const UnionPadding* padding_;
    std::vector<Scope> scopes_;  // the rows that column references reach, innermost last
    // Never reset while printing, so an alias inside a subquery cannot hide one that an outer row
    // uses.
    int aliases_ = 0;
};

// The renaming to c0, c1 and so on is what lets an enclosing query address a column by its
// position alone. `count` may not exceed the size of `scope`.
std::string Printer::names(const Scope& scope, size_t count) {
    std::vector<std::string> items;
    for (size_t i = 0; i < count; ++i) items.push_back(scope[i] + " AS c" + std::to_string(i));
    return join(items, ", ");
}

/// The relation as an item of a FROM clause under a new alias; `scope` gets the texts of its columns.
std::string Printer::from(const Relation& relation, Scope* scope) {
    // The number is taken before the nested relation is printed, so an outer item has a lower
    // number than the items inside it.
    const std::string alias = "q" + std::to_string(++aliases_);
    for (size_t i = 0; i < relation.columns.size(); ++i) scope->push_back(alias + ".c" + std::to_string(i));
    if (relation.kind == RelationKind::kTable) return tables_[relation.table].name + " AS " + alias;
    // LIMIT -1 limits nothing, and keeps SQLite 3.40 from flattening the derived table: flattened, an outer join
    // inside it makes SQLite refuse an ON clause outside it that names its columns.
    return "(" + this->relation(relation) + " LIMIT -1) AS " + alias;
}

std::string Printer::relation(const Relation& relation) {
    Scope row;
    switch (relation.kind) {
        case RelationKind::kTable: return "SELECT * FROM " + tables_[relation.table].name;
        case RelationKind::kFilter: {
            // Printed before the row is pushed: a derived table cannot see the row it produces, so
            // the column references inside it must count their levels from the scopes outside.
            const std::string source = from(*relation.left, &row);
            scopes_.push_back(row);
            std::string text = "SELECT * FROM " + source + " WHERE " + condition(*relation.condition);
            scopes_.pop_back();
            return text;
        }
        case RelationKind::kProject: return projection(relation, false);
        case RelationKind::kJoin: {
            constexpr std::array kJoins = {" JOIN ", " LEFT JOIN ", " RIGHT JOIN ", " FULL JOIN "};
            std::string source = from(*relation.left, &row);
            const std::string right = from(*relation.right, &row);
            // Without a condition nothing refers to the joined row, so no scope is pushed.
            if (!relation.condition)
                return "SELECT " + names(row, row.size()) + " FROM " + source + " CROSS JOIN " + right;
            // Both sides form a single scope. With three columns on the left, column 1 of the
            // right side is column 4 in the condition.
            scopes_.push_back(row);
            // `kJoins` is indexed by the value of `relation.join`, so its order has to follow that
            // enumeration.
            source += kJoins[static_cast<size_t>(relation.join)] + right + " ON " + condition(*relation.condition);
            scopes_.pop_back();
            // The columns are listed by name because both sides have a c0, and `SELECT *` would
            // leave an outer reference to c0 ambiguous.
            return "SELECT " + names(row, row.size()) + " FROM " + source;
        }
        case RelationKind::kGroup: {
            const std::string source = from(*relation.left, &row);
            scopes_.push_back(row);
            Scope outputs;
            // This runs while the input row is in scope, since the arguments of the set functions
            // refer to the columns being grouped, not to the outputs.
            for (const GroupOutput& output : relation.group_outputs)
                outputs.push_back(output.is_key ? row[output.column] : set_function(output));
            std::vector<std::string> keys;
            for (int column : relation.group_columns) {
                // Under RTRIM 'a' and 'a ' fall into one group, as they do in the other string
                // comparisons printed here.
                const bool text = relation.left->columns[column] == Type::kString;
                keys.push_back(text ? row[column] + " COLLATE RTRIM" : row[column]);
            }
            scopes_.pop_back();
            std::string text = "SELECT " + names(outputs, outputs.size()) + " FROM " + source;
            // With no keys the whole input is one group, and a set function then gives a row even
            // for an empty input.
            return keys.empty() ? text : text + " GROUP BY " + join(keys, ", ");
        }
        case RelationKind::kUnion: {
            Scope right_row;
            const std::string left = from(*relation.left, &row);
            const std::string right = from(*relation.right, &right_row);
            // Only a union of a single string column that removes duplicates takes the grouped
            // form below; UNION ALL compares no rows and needs no index.
            const bool one_string = relation.columns.size() == 1 && relation.columns[0] == Type::kString;
            if (relation.all || !one_string)
                return padded(relation, "SELECT * FROM " + left + (relation.all ? " UNION ALL " : " UNION ") +
                                            "SELECT * FROM " + right);
            // Grouped, since SQLite's UNION would keep these rows in an index of one-column keys (above).
            return padded(relation, "SELECT * FROM (SELECT * FROM " + left + " UNION ALL SELECT * FROM " + right +
                                        ") GROUP BY c0 COLLATE RTRIM");
        }
        case RelationKind::kSort: {
            const std::string source = from(*relation.left, &row);
            std::vector<std::string> keys;
            for (const SortKey& key : relation.keys) {
                const bool text = relation.columns[key.column] == Type::kString;
                // The place of NULLs is spelled out because SQLite by default treats NULL as the
                // smallest value, while this order treats it as the largest: last when ascending,
                // first when descending.
                keys.push_back(row[key.column] + (text ? " COLLATE RTRIM" : "") +
                               (key.descending ? " DESC NULLS FIRST" : " ASC NULLS LAST"));
            }
            // At least one key is required, or ORDER BY would be left with nothing after it.
            return "SELECT * FROM " + source + " ORDER BY " + join(keys, ", ");
        }
    }
    return {};
}

/// With `members`, the outputs are those of a set of IN.
std::string Printer::projection(const Relation& relation, bool members) {
    Scope row;
    // As in the filter, the source is printed before its row comes into scope.
    const std::string source = from(*relation.left, &row);
    scopes_.push_back(row);
    Scope outputs;
    for (const ExpressionPtr& output : relation.outputs)
        outputs.push_back(members ? member(*output) : expression(*output));
    scopes_.pop_back();
    return std::string("SELECT ") + (relation.distinct ? "DISTINCT " : "") + names(outputs, outputs.size()) + " FROM " +
           source;
}

/// The union's rows with their strings padded with blanks to the lengths that the engine gives them.
std::string Printer::padded(const Relation& relation, const std::string& united) {
    // The lookup goes by the address of the relation, so the padding must have been made for this
    // very tree and not for a copy. The empty iterator is only a placeholder: the test of
    // `padding_` below comes first and keeps it from being compared.
    const auto found = padding_ ? padding_->find(&relation) : UnionPadding::const_iterator{};
    if (!padding_ || found == padding_->end()) return united;
    const std::string alias = "q" + std::to_string(++aliases_);
    Scope columns;
    for (size_t i = 0; i < relation.columns.size(); ++i) {
        const std::string column = alias + ".c" + std::to_string(i);
        const int32_t length = found->second[i];
        // With length 3, 'a' gets three blanks and is cut to max(3, 1) characters, giving 'a  ',
        // while 'abcd' is cut to max(3, 4) and stays whole. NULL stays NULL. A column that is not
        // a string needs a length of 0 or less, because `substr` would turn it into text.
        const std::string text = length <= 0
                                     ? column
                                     : "substr(" + column + " || '" + std::string(static_cast<size_t>(length), ' ') +
                                           "', 1, max(" + std::to_string(length) + ", length(" + column + ")))";
        // The collation is stated again since the result of `substr` is no longer a plain column
        // that brings its own.
        columns.push_back(relation.columns[i] == Type::kString ? "(" + text + " COLLATE RTRIM)" : text);
    }
    return "SELECT " + names(columns, columns.size()) + " FROM (" + united + ") AS " + alias;
}

std::string Printer::set_function(const GroupOutput& output) {
    // Returns before `output.argument` is dereferenced, as a count of rows needs no argument.
    if (output.function == SetFunction::kCountAll) return "COUNT(*)";
    const std::string argument = expression(*output.argument);
    const Type type = output.argument->type;
    const bool wraps = type == Type::kInteger || type == Type::kIntervalDays;
    switch (output.function) {
        case SetFunction::kMin: return "MIN(" + argument + ")";
        case SetFunction::kMax: return "MAX(" + argument + ")";
        // SQLite adds in 64 bits and only the total is checked, so 2147483647, 1 and -1 pass
        // although a partial sum leaves 32 bits.
        case SetFunction::kSum: return wraps ? "w32(SUM(" + argument + "))" : "SUM(" + argument + ")";
        case SetFunction::kAvg:
            // The average goes through the checked sum, so it fails or wraps where SUM would. The
            // factor 1.0 forces a real division: 1 and 2 give 1.5 rather than 1. COUNT of the
            // argument skips NULLs just as SUM does.
            return wraps ? "(w32(SUM(" + argument + ")) * 1.0 / COUNT(" + argument + "))" : "AVG(" + argument + ")";
        case SetFunction::kCount: return "COUNT(" + argument + ")";
        default: return {};
    }
}

// Pushes no scope and leaves `scopes_` as it is, so that a correlated subquery can reach the rows
// around it.
std::string Printer::subquery(const Relation& relation) {
    return "(" + this->relation(relation) + ")";
}

/// A string expression carries the store's collation wherever it goes.
std::string Printer::expression(const Expression& expression) {
    std::string text = text_of(expression);
    // The parentheses keep the collation attached to the whole text, as COLLATE binds more tightly
    // than the binary operators.
    return expression.type == Type::kString ? "(" + text + " COLLATE RTRIM)" : text;
}

/// An operand of IN. A string goes without its trailing blanks, which is how RTRIM compares it, so that the index
/// that SQLite makes of the set holds no two keys that compare equal (above).
std::string Printer::member(const Expression& expression) {
    const std::string text = this->expression(expression);
    return expression.type == Type::kString ? "rtrim(" + text + ")" : text;
}

std::string Printer::arithmetic(const Expression& expression, const char* operation) {
    const Expression& left = *expression.operands[0];
    const Expression& right = *expression.operands[1];
    // SQLite divides two integers as integers, so the cast makes 7 / 2 give 3.5 and not 3.
    // `operation` goes unused here.
    if (expression.kind == kDivide)
        return "(CAST(" + this->expression(left) + " AS REAL) / " + this->expression(right) + ")";
    std::string text = "(" + this->expression(left) + operation + this->expression(right) + ")";
    const bool wraps =
        expression.type == Type::kInteger || expression.type == Type::kIntervalDays || expression.type == Type::kDate;
    // `text` already has its parentheses, so the prefix alone makes it a call. Each nested
    // operation gets its own check, and the product of two 32-bit values still fits the 64 bits in
    // which SQLite computes it.
    return wraps ? "w32" + text : text;
}

// Gives the text without the collation; `expression` adds that. Operands go back through
// `expression`, so nested strings do carry it.
std::string Printer::text_of(const Expression& expression) {
    const auto operand = [&](size_t i) { return this->expression(*expression.operands[i]); };
    switch (expression.kind) {
        // Level 0 is the innermost row and outer rows have negative levels: with three scopes,
        // level -1 picks index 1.
        case kColumn: return scopes_[scopes_.size() - 1 + expression.level][expression.column];
        case kConstant: return literal(expression.constant);
        case kAdd: return arithmetic(expression, " + ");
        case kSubtract: return arithmetic(expression, " - ");
        case kMultiply: return arithmetic(expression, " * ");
        case kDivide: return arithmetic(expression, " / ");
        case kModulo: return arithmetic(expression, " % ");
        case kConcatenate: return "(" + operand(0) + " || " + operand(1) + ")";
        case kSubstring: {
            // The bytes from max(start, 1) up to min(end, length + 1), where the end is the start plus the length.
            const std::string text = operand(0);
            const std::string start = operand(1);
            const std::string end =
                expression.operands.size() > 2 ? "(" + start + " + " + operand(2) + ")" : "(length(" + text + ") + 1)";
            const std::string first = "max(" + start + ", 1)";
            // For 'abc' with start -1 and length 4, the end is 3 and the first byte is 1, so two
            // characters remain: 'ab'. The bounds matter because SQLite counts a negative start
            // from the end of the string and lets a negative length take the characters before the
            // start. A start of 9 yields a length of 0 and so an empty string.
            return "substr(" + text + ", " + first + ", max(0, min(" + end + ", length(" + text + ") + 1) - " + first +
                   "))";
        }
        case kTrim: {
            // The order has to match the values of `expression.option`, which serves as the index.
            constexpr std::array kTrims = {"ltrim(", "rtrim(", "trim("};
            const std::string character = expression.operands.size() > 1 ? operand(1) : "' '";
            return kTrims[static_cast<size_t>(expression.option)] + operand(0) + ", " + character + ")";
        }
        case kUpper: return "upper(" + operand(0) + ")";
        case kLower: return "lower(" + operand(0) + ")";
        case kCast: {
            const Type from = expression.operands[0]->type;
            if (expression.type == Type::kInteger) return "CAST(" + operand(0) + " AS INTEGER)";
            // Blanks are added first and the cut follows, so a length of 3 turns 'ab' into 'ab '
            // and 'abcd' into 'abc'.
            if (expression.type == Type::kString && expression.fixed)
                return "substr(CAST(" + operand(0) + " AS TEXT) || '" + std::string(expression.option, ' ') + "', 1, " +
                       std::to_string(expression.option) + ")";
            if (expression.type == Type::kString) return "CAST(" + operand(0) + " AS TEXT)";
            // `date` drops the time of day, so the Julian day ends in .5 and the difference is
            // whole. Second 0 is 1970-01-01, Julian day 2440587.5, which gives day 719163.
            if (expression.type == Type::kDate && from == Type::kTimestamp)
                return "CAST(julianday(date(" + operand(0) + ", 'unixepoch')) - " + kJulianOfDayZero + " AS INTEGER)";
            // The reverse, from a date to seconds: day 719163 gives 0. This is the fallthrough for
            // whatever the tests above did not take, so a cast to a further type needs its own
            // branch before it.
            return "CAST(strftime('%s', " + operand(0) + " + " + kJulianOfDayZero + ") AS INTEGER)";
        }
        case kExtract: {
            constexpr std::array kFields = {"'%Y'", "'%m'", "'%d'", "'%H'", "'%M'", "'%S'"};
            const std::string field = kFields[static_cast<size_t>(expression.option)];
            // A timestamp is a count of seconds, and SQLite reads a bare number as a Julian day
            // unless told 'unixepoch'. The outer cast turns text such as '07' into 7.
            if (expression.operands[0]->type == Type::kTimestamp)
                return "CAST(strftime(" + field + ", " + operand(0) + ", 'unixepoch') AS INTEGER)";
            return "CAST(strftime(" + field + ", " + operand(0) + " + " + kJulianOfDayZero + ") AS INTEGER)";
        }
        case kSimpleCase: {
            std::string text = "CASE " + operand(0);
            // The operands are the tested value, then pairs of WHEN and THEN, then perhaps ELSE.
            // Six operands with an ELSE make (6 - 1 - 1) / 2 = 2 branches.
            const size_t branches = (expression.operands.size() - 1 - (expression.has_else ? 1 : 0)) / 2;
            for (size_t b = 0; b < branches; ++b) text += " WHEN " + operand(1 + 2 * b) + " THEN " + operand(2 + 2 * b);
            if (expression.has_else) text += " ELSE " + operand(expression.operands.size() - 1);
            return text + " END";
        }
        case kSearchedCase: {
            std::string text = "CASE";
            // Here the operands hold results only: operand `b` belongs to condition `b`, and an
            // ELSE comes last.
            for (size_t b = 0; b < expression.conditions.size(); ++b)
                text += " WHEN " + condition(*expression.conditions[b]) + " THEN " + operand(b);
            if (expression.has_else) text += " ELSE " + operand(expression.operands.size() - 1);
            return text + " END";
        }
        case kCoalesce: {
            std::vector<std::string> arguments;
            for (size_t i = 0; i < expression.operands.size(); ++i) arguments.push_back(operand(i));
            return "COALESCE(" + join(arguments, ", ") + ")";
        }
        // SQLite takes the first of several rows without complaint and NULL for none, so a
        // subquery with more than one row would not show up as an error here.
        case kScalarSubquery: return subquery(*expression.subquery);
    }
    return {};
}

std::string Printer::row_value(const std::vector<ExpressionPtr>& operands, size_t first, size_t count) {
    std::vector<std::string> items;
    for (size_t i = first; i < first + count; ++i) items.push_back(expression(*operands[i]));
    // A single operand is printed as a plain scalar; more become a row value, compared as a whole.
    return count == 1 ? items[0] : "(" + join(items, ", ") + ")";
}

std::string Printer::condition(const Condition& condition) {
    const auto& operands = condition.operands;
    switch (condition.kind) {
        case ConditionKind::kCompare: {
            constexpr std::array kOperators = {" = ", " <> ", " < ", " > ", " <= ", " >= "};
            // The first half of the operands is the left row and the second half the right one, so
            // four operands a, b, c, d print as (a, b) = (c, d).
            const size_t width = operands.size() / 2;
            return "(" + row_value(operands, 0, width) + kOperators[static_cast<size_t>(condition.comparison)] +
                   row_value(operands, width, width) + ")";
        }
        case ConditionKind::kAnd:
            return "(" + this->condition(*condition.children[0]) + " AND " + this->condition(*condition.children[1]) +
                   ")";
        case ConditionKind::kOr:
            return "(" + this->condition(*condition.children[0]) + " OR " + this->condition(*condition.children[1]) +
                   ")";
        case ConditionKind::kNot: return "(NOT " + this->condition(*condition.children[0]) + ")";
        case ConditionKind::kBetween: {
            // Three rows of equal width lie one after another: the tested one, the lower bound and
            // the upper bound.
            const size_t width = operands.size() / 3;
            return "(" + row_value(operands, 0, width) + " BETWEEN " + row_value(operands, width, width) + " AND " +
                   row_value(operands, 2 * width, width) + ")";
        }
        case ConditionKind::kInList: {
            std::vector<std::string> items;
            // Operand 0 is the tested value and the rest are the set. Both sides go through
            // `member`, since trimming only one would make 'a ' miss 'a'.
            for (size_t i = 1; i < operands.size(); ++i) items.push_back(member(*operands[i]));
            return "(" + member(*operands[0]) + " IN (" + join(items, ", ") + "))";
        }
        case ConditionKind::kLike: {
            std::string text = "(" + expression(*operands[0]) + " LIKE " + expression(*operands[1]);
            return text + (operands.size() > 2 ? " ESCAPE " + expression(*operands[2]) : "") + ")";
        }
        case ConditionKind::kIsNull: return "(" + expression(*operands[0]) + " IS NULL)";
        case ConditionKind::kExists: return "EXISTS " + subquery(*condition.subquery);
        case ConditionKind::kInSubquery: {
            const Relation& set = *condition.subquery;
            const std::string tested = member(*operands[0]);
            if (operands[0]->type != Type::kString) return "(" + tested + " IN " + subquery(set) + ")";
            // The outputs of a projection can be trimmed in place, which saves a further derived
            // table.
            if (set.kind == RelationKind::kProject) return "(" + tested + " IN (" + projection(set, true) + "))";
            // Other relations are wrapped instead, relying on their only column being named c0.
            return "(" + tested + " IN (SELECT rtrim(c0) FROM " + subquery(set) + "))";
        }
    }
    return {};
}

// Dates, timestamps and intervals are stored as plain integers, which is the form the date
// arithmetic above expects. The collation in the declaration makes comparisons of a stored string
// column ignore trailing blanks.
std::string sqlite_type(Type type) {
    switch (type) {
        case Type::kReal: return "REAL";
        case Type::kString: return "TEXT COLLATE RTRIM";
        default: return "INTEGER";
    }
}

}  // namespace

// Read when `w32` runs, not when it is registered, so a change takes effect without preparing the
// database again.
bool sqlite_integers_checked = true;

std::string literal(const Cell& value) {
    if (const auto* integer = std::get_if<int64_t>(&value)) return "(" + std::to_string(*integer) + ")";
    // 17 significant digits bring back the same double. The added 0.0 keeps a whole number REAL:
    // 3.0 prints as 3, which alone would be an INTEGER and divide as one.
    if (const auto* real = std::get_if<double>(&value)) return formatted("(%.17g + 0.0)", *real);
    if (const auto* text = std::get_if<std::string>(&value)) {
        std::string quoted = "'";
        // A quote inside the text is doubled, so it's becomes 'it''s'.
        for (char c : *text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
        return quoted + "'";
    }
    return "NULL";
}

void prepare_sqlite(SqliteDatabase& sqlite, const std::vector<Table>& tables) {
    sqlite3_create_function(sqlite.handle(), "w32", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, checked32, nullptr,
                            nullptr);
    // SQLite's LIKE ignores the case of ASCII letters by default.
    sqlite.execute("PRAGMA case_sensitive_like = ON");
    // The automatic index that SQLite 3.40 builds for a join's equality drops the RTRIM collation, and 'a ' then
    // finds no 'a  '.
    sqlite.execute("PRAGMA automatic_index = OFF");
    for (const Table& table : tables) {
        std::vector<std::string> columns;
        // The names c0, c1 and so on must stay the same as those `Printer` builds, because a
        // stored table is read directly under its alias without renaming.
        for (size_t i = 0; i < table.columns.size(); ++i)
            columns.push_back("c" + std::to_string(i) + " " + sqlite_type(table.columns[i]));
        sqlite.execute("CREATE TABLE " + table.name + " (" + join(columns, ", ") + ")");
        for (const Row& row : table.rows) {
            std::vector<std::string> values;
            for (const Cell& value : row) values.push_back(literal(value));
            sqlite.execute("INSERT INTO " + table.name + " VALUES (" + join(values, ", ") + ")");
        }
    }
}

std::string sql_of(const Relation& query, const std::vector<Table>& tables, const UnionPadding* padding) {
    // A new printer for each call starts the aliases at q1 with no scopes, so the same query
    // always prints the same text.
    return Printer(tables, padding).relation(query);
}

}  // namespace tarv::test
