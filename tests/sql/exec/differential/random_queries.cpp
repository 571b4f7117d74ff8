/*
 * Makes random tables and random, well-typed query trees over them. A relation draws its children
 * first, then the expressions and conditions that read their rows, asking for each by type. The
 * rows in reach travel along as `Scopes`, the operator's own row last and the rows around a
 * subquery before it. A depth that rises on the way down ends the recursion. Strings whose
 * trailing blanks are undetermined are marked loose, and column() trims them where it refers to
 * them. tables() must run before query(), which draws from the tables stored there.
 */
#include "sql/exec/differential/random_queries.h"

#include <array>
#include <climits>

namespace tarv::test {
namespace {

using enum Type;
using enum ExpressionKind;

// Must equal the length of the column list in tables(), which is indexed up to this number.
constexpr int kColumnsOfTables = 6;
// Relations stop branching at this depth; expressions and conditions may go one level further
// before they are cut down to simple ones.
constexpr int kMaximumDepth = 3;
// Counted with 1 January of the year 1 as day 1.
constexpr int kUnixEpochDay = 719163;  // 1 January 1970 as a day number

// The three overloads are told apart by the designated initializers at the call, since `kind` has
// another enum type in each struct. The nodes are const once made, so one node can hang under
// several parents, as the divisor in nonzero() does.
ExpressionPtr make(Expression expression) {
    return std::make_shared<const Expression>(std::move(expression));
}

ConditionPtr make(Condition condition) {
    return std::make_shared<const Condition>(std::move(condition));
}

RelationPtr make(Relation relation) {
    return std::make_shared<const Relation>(std::move(relation));
}

ExpressionPtr binary(ExpressionKind kind, Type type, ExpressionPtr left, ExpressionPtr right) {
    return make({.kind = kind, .type = type, .operands = {std::move(left), std::move(right)}});
}

/// TRIM(TRAILING FROM value): the same value for every one of those that compare equal.
ExpressionPtr without_trailing_blanks(ExpressionPtr value) {
    return make({.kind = kTrim, .type = kString, .operands = {std::move(value)}, .option = 1});
}

ExpressionPtr integer_constant(int64_t value) {
    return make({.kind = kConstant, .type = kInteger, .constant = value});
}

template <class Scopes>
bool reaches_rows(const Scopes& scopes) {
    // A row without columns, such as the one single_value() adds, offers nothing to refer to and
    // does not count.
    for (const auto& row : scopes)
        if (!row.types.empty()) return true;
    return false;
}

bool is_loose(const std::vector<bool>& loose, size_t column) {
    // `loose` may be shorter than the columns or empty; a column past its end is not loose.
    return column < loose.size() && loose[column];
}

}  // namespace

const char* type_name(Type type) {
    // Indexed by the enum's value, so the names must stand in the order of Type.
    constexpr std::array kNames = {"INTEGER",   "REAL",          "STRING",          "DATE",
                                   "TIMESTAMP", "INTERVAL DAYS", "INTERVAL SECONDS"};
    return kNames[static_cast<size_t>(type)];
}

bool is_integral(Type type) {
    // Dates, timestamps and both intervals count as integral, because a Cell holds them as
    // int64_t.
    return type != kReal && type != kString;
}

Cell RandomQueries::value(Type type, bool key_column, int row) {
    // Decided before the draw for NULL, so a key is never NULL. tables() passes 4r as `row`, which
    // gives 4r + 1 or 4r + 4: 1 or 4 for the first row, 5 or 8 for the second.
    if (key_column) return int64_t{row + 1 + static_cast<int64_t>(below(2)) * 3};
    if (one_in(6)) return {};
    switch (type) {
        case kInteger: {
            // Values at the edges of int, where one more step leaves its range; 65536 times itself
            // is 2^32, which no longer fits in 32 bits either.
            constexpr std::array<int64_t, 5> kExtremes = {INT_MAX, INT_MIN, INT_MAX - 1, 65536, -65536};
            if (one_in(8)) return any_of(kExtremes);
            // From -3 to 5, a range narrow enough for frequent matches between rows. The cast
            // comes before the subtraction, so that the result is signed.
            return static_cast<int64_t>(below(9)) - 3;
        }
        // Quarters from -2 to 6, which a double holds exactly, so the stored data brings in no
        // rounding of its own.
        case kReal: return static_cast<double>(static_cast<int>(below(33)) - 8) / 4;
        case kString: {
            // Several texts differ only in trailing blanks or in case, and some hold the LIKE
            // wildcards as ordinary characters.
            constexpr std::array kTexts = {"a",  "a ", "a  ", "ab",  "abc", "B",   "b",
                                           " b", "",   "12",  "a_b", "%x",  "x y", "Ab"};
            return std::string(any_of(kTexts));
        }
        // Steps of 29 days from 25 December 1999 to 8 November 2000, so the dates cross a year's
        // end and the leap day of 2000.
        case kDate: return static_cast<int64_t>(kUnixEpochDay + 10950 + below(12) * 29);
        case kTimestamp: {
            // 946684800 is 10957 whole days of 86400 seconds, so `day` is a midnight, the first
            // being 1 January 2000 in Unix time. One timestamp in three stays at midnight, where
            // it can equal a date cast to a timestamp.
            const int64_t day = 946684800 + static_cast<int64_t>(below(6)) * 86400;
            return one_in(3) ? day : day + static_cast<int64_t>(below(86400));
        }
        // The tables have no interval columns; intervals come from constants and from differences
        // of dates or timestamps.
        default: return int64_t{0};
    }
}

std::vector<Table> RandomQueries::tables() {
    // The tables are kept as a member because table() later draws a number and the column types
    // from them.
    tables_.clear();
    constexpr std::array kRows = {11, 9, 5};
    for (size_t t = 0; t < kRows.size(); ++t) {
        Table& table = tables_.emplace_back();
        table.name = "t" + std::to_string(t + 1);
        table.columns = {kInteger, kInteger, kReal, kString, kDate, kTimestamp};
        // The first table gets 9 to 11 rows, the second 7 to 9 and the third 3 to 5, before the
        // duplicates are added.
        const int rows = kRows[t] - static_cast<int>(below(3));
        for (int r = 0; r < rows; ++r) {
            Row& row = table.rows.emplace_back();
            for (int c = 0; c < kColumnsOfTables; ++c) row.push_back(value(table.columns[c], c == 0, r * 4));
        }
        // Duplicates of whole rows but for the key.
        for (int r = 0; r + 1 < rows; r += 3) {
            // A copy rather than a reference, since the push_back below may move the rows.
            Row copy = table.rows[r];
            // Keeps the keys distinct: the originals leave 1 or 0 when divided by 4, the copies 3
            // or 2. Row 0 with key 1 or 4 gets a copy with 3 or 6, while row 1 has 5 or 8.
            copy[0] = std::get<int64_t>(copy[0]) + 2;
            table.rows.push_back(copy);
        }
    }
    return tables_;
}

RelationPtr RandomQueries::query() {
    // No rows lie around the outermost relation. A sort is put only on top of it, where the order
    // of the rows can be observed.
    RelationPtr root = relation({}, 0);
    return one_in(2) ? sort(root) : root;
}

RelationPtr RandomQueries::relation(const Scopes& outer, int depth) {
    // At the limit only a table is given, with or without a filter, which ends the recursion. The
    // other cases hand depth + 1 to the relations they draw below them.
    if (depth >= kMaximumDepth) return one_in(3) ? filter(table(), outer, depth) : table();
    switch (below(9)) {
        case 0: return table();
        case 1:
        case 2: return filter(relation(outer, depth + 1), outer, depth);
        case 3:
        case 4: return project(relation(outer, depth + 1), outer, depth);
        case 5: return join(outer, depth);
        case 6: {
            RelationPtr grouped = group(relation(outer, depth + 1), depth);
            return one_in(2) ? filter(grouped, outer, depth) : grouped;
        }
        case 7: return unite(outer, depth);
        default: return filter(table(), outer, depth);
    }
}

RelationPtr RandomQueries::table() {
    // Needs at least one table, so tables() must have run.
    const int number = static_cast<int>(below(tables_.size()));
    return make({.kind = RelationKind::kTable, .columns = tables_[number].columns, .table = number});
}

RelationPtr RandomQueries::filter(RelationPtr child, const Scopes& outer, int depth) {
    Scopes scopes = outer;
    // The child's row goes last, which makes it level 0 for the condition; the rows of `outer`
    // move to -1 and beyond.
    scopes.push_back(*child);
    // A filter passes values through unchanged, so a column that is loose in the child stays loose
    // here.
    Relation relation{.kind = RelationKind::kFilter, .columns = child->columns, .left = child, .loose = child->loose};
    relation.condition = condition(scopes, depth);
    return make(std::move(relation));
}

RelationPtr RandomQueries::project(RelationPtr child, const Scopes& outer, int depth) {
    std::vector<Type> types;
    // One to four columns. A type taken from the child has a column there to refer to, while a
    // freely drawn one may have to be met by a constant.
    for (size_t n = 1 + below(4); n > 0; --n)
        types.push_back(one_in(3) ? any_of(child->columns) : static_cast<Type>(below(7)));
    RelationPtr projection = project_to(child, types, outer, depth);
    if (!one_in(3)) return projection;
    // The projection is const and perhaps shared, so DISTINCT is set on a copy.
    Relation distinct = *projection;
    distinct.distinct = true;
    // DISTINCT may keep either of "a" and "a ", so all its strings become loose.
    for (Type type : distinct.columns) distinct.loose.push_back(type == kString);
    return make(std::move(distinct));
}

RelationPtr RandomQueries::project_to(RelationPtr child, const std::vector<Type>& types, const Scopes& outer,
                                      int depth) {
    Scopes scopes = outer;
    scopes.push_back(*child);
    // `loose` stays empty: the outputs are built by expression(), where references to loose
    // columns are already trimmed, so a projection's strings are determined.
    Relation relation{.kind = RelationKind::kProject, .columns = types, .left = child};
    for (Type type : types) relation.outputs.push_back(expression(type, scopes, depth));
    return make(std::move(relation));
}

RelationPtr RandomQueries::join(const Scopes& outer, int depth) {
    const auto side = [&] { return one_in(2) ? table() : relation(outer, depth + 1); };
    // Either side may be a table at once, which keeps many joins shallow.
    Relation relation{.kind = RelationKind::kJoin, .left = side(), .right = side()};
    relation.join = static_cast<JoinType>(below(4));
    relation.columns = relation.left->columns;
    // The right side's columns follow the left's, and ON counts them that way: with 4 columns on
    // the left, column 0 of the right is column 4.
    relation.columns.insert(relation.columns.end(), relation.right->columns.begin(), relation.right->columns.end());
    for (size_t c = 0; c < relation.columns.size(); ++c) {
        const size_t left = relation.left->columns.size();
        relation.loose.push_back(c < left ? is_loose(relation.left->loose, c)
                                          : is_loose(relation.right->loose, c - left));
    }
    // A full join needs a condition; a cross product only of two small inputs.
    const bool small = relation.left->kind == RelationKind::kTable && relation.right->kind == RelationKind::kTable;
    // Only an inner join of two tables may go without a condition, one time in four. The largest
    // table has 15 rows with its duplicates, so the product stays within 225 rows.
    if (relation.join != JoinType::kInner || !small || !one_in(4)) {
        Scopes scopes = outer;
        // The scope is made from the unfinished relation, so its columns and loose marks must be
        // complete by now.
        scopes.push_back(relation);
        const auto left_columns = static_cast<int>(relation.left->columns.size());
        // Mostly an equality of a column of each side, which makes the join selective, and more.
        ConditionPtr on;
        // Eight tries may all fail, for instance when the sides share no type; the join then takes
        // a drawn condition alone.
        for (int attempt = 0; attempt < 8 && !on; ++attempt) {
            const int l = static_cast<int>(below(left_columns));
            const int r = left_columns + static_cast<int>(below(relation.right->columns.size()));
            // Reals are passed over because rounding could decide whether a pair matches, and the
            // tolerance in comparing results cannot make up for a missing row.
            if (relation.columns[l] != relation.columns[r] || relation.columns[l] == kReal) continue;
            // These references are built without column(), so loose strings are not trimmed here;
            // equality ignores trailing blanks anyway.
            on = make({.kind = ConditionKind::kCompare,
                       .operands = {make({.kind = kColumn, .type = relation.columns[l], .column = l}),
                                    make({.kind = kColumn, .type = relation.columns[r], .column = r})}});
        }
        // With no equality found this branch is always taken, so `on` is never null after it.
        if (!on || one_in(3)) {
            ConditionPtr more = condition(scopes, depth + 1);
            on = on ? make({.kind = ConditionKind::kAnd, .children = {on, more}}) : more;
        }
        relation.condition = on;
    }
    return make(std::move(relation));
}

RelationPtr RandomQueries::group(RelationPtr child, int depth) {
    // In SQL a set function whose argument names only outer columns belongs to the outer query: the arguments
    // reach the grouped rows alone.
    const Scopes scopes = {*child};
    Relation relation{.kind = RelationKind::kGroup, .left = child};
    // Up to two group columns, and the same one may be drawn twice. With none, the whole input is
    // a single group.
    for (size_t n = below(3); n > 0; --n) {
        const int column = static_cast<int>(below(child->columns.size()));
        // Grouping by a real would let a difference in the last digits split one group into two,
        // so the draw is given up.
        if (child->columns[column] == kReal) continue;
        relation.group_columns.push_back(column);
    }
    for (int column : relation.group_columns) {
        // One group column in four is left out of the output but still divides the rows.
        if (one_in(4)) continue;
        relation.group_outputs.push_back({.is_key = true, .column = column});
        relation.columns.push_back(child->columns[column]);
        // The group keeps one of several strings that compare equal, with its own trailing blanks.
        relation.loose.push_back(child->columns[column] == kString);
    }
    // The plan gives a grouping without set functions one COUNT(*).
    for (size_t n = 1 + below(3); n > 0; --n) {
        // The six enumerators of SetFunction are equally likely; COUNT(*) gets no argument below.
        GroupOutput output{.function = static_cast<SetFunction>(below(6))};
        Type type = static_cast<Type>(below(7));
        // The free draw of a type suits MIN, MAX and COUNT; a sum or an average needs one that can
        // be added up.
        if (output.function == SetFunction::kSum) type = any_of(std::array{kInteger, kReal, kIntervalDays});
        if (output.function == SetFunction::kAvg) type = any_of(std::array{kInteger, kReal});
        if (output.function != SetFunction::kCountAll)
            output.argument = one_in(2) ? plain(type, scopes) : expression(type, scopes, depth + 1);
        const bool counts = output.function == SetFunction::kCount || output.function == SetFunction::kCountAll;
        // A count is an integer and an average a real, whatever the argument; the other functions
        // keep the argument's type.
        relation.columns.push_back(counts ? kInteger : output.function == SetFunction::kAvg ? kReal : type);
        // MIN and MAX over strings may return any of the values that compare equal. A COUNT over
        // strings is not affected, as its column is an integer.
        relation.loose.push_back(relation.columns.back() == kString);
        relation.group_outputs.push_back(output);
    }
    return make(std::move(relation));
}

RelationPtr RandomQueries::unite(const Scopes& outer, int depth) {
    RelationPtr left = one_in(2) ? table() : relation(outer, depth + 1);
    // Wide inputs are cut to one to three columns, with the types of the first ones on the left.
    // More than three columns are there, so the prefix always fits.
    if (left->columns.size() > 3) {
        std::vector<Type> types(left->columns.begin(), left->columns.begin() + 1 + static_cast<ptrdiff_t>(below(3)));
        left = project_to(left, types, outer, depth + 1);
    }
    // Both sides of a union need the same column types in the same order, so the right side is
    // always projected to those of the left.
    RelationPtr right = project_to(one_in(2) ? table() : relation(outer, depth + 1), left->columns, outer, depth + 1);
    Relation united{
        .kind = RelationKind::kUnion, .columns = left->columns, .left = left, .right = right, .all = one_in(2)};
    // Without ALL the union drops duplicates and may keep either of two equal strings. With ALL
    // only the left side can bring loose columns, since the right one is a projection.
    for (size_t c = 0; c < united.columns.size(); ++c)
        united.loose.push_back(united.columns[c] == kString && (!united.all || is_loose(left->loose, c)));
    return make(std::move(united));
}

RelationPtr RandomQueries::sort(RelationPtr child) {
    Relation relation{.kind = RelationKind::kSort, .columns = child->columns, .left = child, .loose = child->loose};
    // One to three keys; a column may come up more than once, even with both directions.
    for (size_t n = 1 + below(3); n > 0; --n)
        relation.keys.push_back({static_cast<int>(below(child->columns.size())), one_in(2)});
    return make(std::move(relation));
}

/// One column and one row at the most: a grouping without group columns, or a key looked up.
RelationPtr RandomQueries::single_value(Type type, const Scopes& outer, int depth) {
    // The first form relies on column 0 of a table being distinct and not NULL: an equality with
    // one value finds one row or none, and a comparison with NULL finds none.
    if (one_in(3)) {
        RelationPtr table = this->table();
        // The key is compared with a value of the rows around, never of the table's own row.
        Scopes around = outer;
        // The empty row stands in for the table's own: column() finds nothing at level 0, and the
        // rows around keep their levels from -1 on. Without it the innermost of them would pass
        // for the table's row.
        around.emplace_back();
        Relation found{.kind = RelationKind::kFilter, .columns = table->columns, .left = table};
        found.condition = make({.kind = ConditionKind::kCompare,
                                .operands = {make({.kind = kColumn, .type = kInteger, .column = 0}),
                                             one_in(2) ? plain(kInteger, around) : integer(around, depth + 1)}});
        return project_to(make(std::move(found)), {type}, outer, depth);
    }
    RelationPtr child = one_in(2) ? filter(table(), outer, depth + 1) : relation(outer, depth + 1);
    const Scopes scopes = {*child};
    // Without group columns this gives exactly one row, even when the child has none.
    Relation relation{.kind = RelationKind::kGroup, .left = child};
    // The function is drawn freely and then corrected until its result has the wanted type.
    // Strings, dates and timestamps can only come from MIN or MAX.
    GroupOutput output{.function = static_cast<SetFunction>(below(6))};
    if (type == kString || type == kDate || type == kTimestamp)
        output.function = one_in(2) ? SetFunction::kMin : SetFunction::kMax;
    // kCount and kCountAll stand last in the enum, so this comparison catches both; a real cannot
    // come from a count.
    if (type == kReal && output.function >= SetFunction::kCount) output.function = SetFunction::kAvg;
    // An average is real, so the other types take the sum. Days that drew an average thus end with
    // SUM, while days that drew a count end with MAX further down.
    if (type != kReal && output.function == SetFunction::kAvg) output.function = SetFunction::kSum;
    if (type == kIntervalSeconds && output.function >= SetFunction::kCount) output.function = SetFunction::kSum;
    // Taken after the corrections above, so that it speaks of the function as it stands now.
    const bool counts = output.function == SetFunction::kCount || output.function == SetFunction::kCountAll;
    if (type == kIntervalDays && counts) output.function = SetFunction::kMax;
    const Type argument = output.function == SetFunction::kAvg ? any_of(std::array{kInteger, kReal}) : type;
    // The argument sees the child's rows alone, for the reason given in group().
    if (output.function != SetFunction::kCountAll) output.argument = plain(argument, scopes);
    relation.columns = {type};
    relation.loose = {type == kString};
    relation.group_outputs.push_back(output);
    return make(std::move(relation));
}

/// A relation of one column for IN and EXISTS.
RelationPtr RandomQueries::one_column(const Scopes& outer, int depth, Type* type) {
    // Both forms keep `outer` in reach, so the subquery may depend on the rows around it.
    RelationPtr child = one_in(2) ? filter(table(), outer, depth) : relation(outer, depth);
    *type = comparable_type();
    // The type drawn here also goes back through `type`, so the caller can build a tested value
    // that matches the column.
    return project_to(child, {*type}, outer, depth);
}

Type RandomQueries::comparable_type() {
    // Integers and strings are listed twice and come up twice as often as the others. Intervals
    // are left out.
    return any_of(std::array{kInteger, kInteger, kReal, kString, kString, kDate, kTimestamp});
}

ExpressionPtr RandomQueries::column(Type type, const Scopes& scopes) {
    std::vector<std::pair<int, int>> found;  // level, column
    for (size_t level = 0; level < scopes.size(); ++level) {
        // Walks from the last scope, the operator's own row, outwards, so `found` is sorted by
        // distance and its last entry lies farthest out.
        const auto& row = scopes[scopes.size() - 1 - level].types;
        for (size_t c = 0; c < row.size(); ++c)
            if (row[c] == type) found.emplace_back(-static_cast<int>(level), static_cast<int>(c));
    }
    // The callers must be ready for null; plain() then moves on to a difference or a constant.
    if (found.empty()) return nullptr;
    // Mostly the operator's own row; inside a subquery now and then a row around it, the farthest as well.
    std::pair<int, int> chosen = any_of(found);
    // An outer column is drawn again two times in three, which favours the own row without ruling
    // the others out.
    if (chosen.first != 0 && !one_in(3)) chosen = any_of(found);
    // One time in four the farthest row that has the type is taken. Each of its columns replaces
    // the choice with an even chance, and the last one seen stands if none does.
    if (found.back().first < 0 && one_in(4)) {
        const int farthest = found.back().first;
        chosen = found.back();
        for (const auto& candidate : found)
            if (candidate.first == farthest && one_in(2)) chosen = candidate;
    }
    ExpressionPtr reference = make({.kind = kColumn, .type = type, .level = chosen.first, .column = chosen.second});
    // The level is zero or negative, and the unsigned sum wraps around to the right index: with 3
    // scopes and level -2, 2 plus the wrapped -2 gives 0, the outermost row.
    const ScopeRow& row = scopes[scopes.size() - 1 + static_cast<size_t>(chosen.first)];
    // Trimming yields the same text whichever of the equal values was kept, so functions that see
    // blanks, such as a concatenation, give one result.
    return is_loose(row.loose, static_cast<size_t>(chosen.second)) ? without_trailing_blanks(reference) : reference;
}

ExpressionPtr RandomQueries::constant(Type type) {
    switch (type) {
        // From -2 to 4, which lies within the small values in the tables.
        case kInteger: return integer_constant(static_cast<int64_t>(below(7)) - 2);
        case kReal: return make({.kind = kConstant, .type = kReal, .constant = static_cast<double>(below(13)) / 4});
        case kString:
            return make({.kind = kConstant,
                         .type = kString,
                         .constant = std::string(any_of(std::array{"a", "b ", "ab", "B", "", "x y", "12"}))});
        // 13 February 2000, which falls between two of the dates in the tables and so divides them
        // in a comparison.
        case kDate: return make({.kind = kConstant, .type = kDate, .constant = int64_t{kUnixEpochDay + 11000}});
        // Midnight of 2 January 2000, one of the six days that the tables' timestamps fall on.
        case kTimestamp: return make({.kind = kConstant, .type = kTimestamp, .constant = int64_t{946771200}});
        case kIntervalDays:
            // From -20 to 39 days; like the seconds below, negative intervals are included.
            return make({.kind = kConstant, .type = kIntervalDays, .constant = static_cast<int64_t>(below(60)) - 20});
        case kIntervalSeconds:
            return make(
                {.kind = kConstant, .type = kIntervalSeconds, .constant = static_cast<int64_t>(below(200000)) - 50000});
    }
    // Every type has returned above; this only closes the function after the switch.
    return nullptr;
}

/// A column of the type when one is in reach, else a constant.
ExpressionPtr RandomQueries::plain(Type type, const Scopes& scopes) {
    // Four times in five a column is tried first; if none has the type, the code goes on below
    // rather than failing.
    if (!one_in(5))
        if (ExpressionPtr found = column(type, scopes)) return found;
    // Intervals are rare among the columns, so a difference of two dates often takes their place.
    // The inner call asks for a date, which skips both interval branches, so it does not recurse
    // further.
    if (type == kIntervalDays && !one_in(3))
        if (ExpressionPtr a = column(kDate, scopes)) return binary(kSubtract, type, a, plain(kDate, scopes));
    if (type == kIntervalSeconds && !one_in(3))
        if (ExpressionPtr a = column(kTimestamp, scopes)) return binary(kSubtract, type, a, plain(kTimestamp, scopes));
    return constant(type);
}

ExpressionPtr RandomQueries::expression(Type type, const Scopes& scopes, int depth) {
    // Ends the recursion: from depth 4 on, and one time in three before that, only a column, a
    // simple difference or a constant is given.
    if (depth >= kMaximumDepth + 1 || one_in(3)) return plain(type, scopes);
    if (one_in(9)) return choice(type, scopes, depth);
    // Stops a level earlier than the other forms, as the subquery brings a whole relation with it.
    if (depth < kMaximumDepth && one_in(10) && reaches_rows(scopes)) {
        RelationPtr subquery = single_value(type, scopes, depth + 1);
        ExpressionPtr value = make({.kind = kScalarSubquery, .type = type, .subquery = subquery});
        // A MIN or MAX over strings leaves its trailing blanks open, so its value is trimmed like
        // a loose column.
        return is_loose(subquery->loose, 0) ? without_trailing_blanks(value) : value;
    }
    switch (type) {
        case kInteger: return integer(scopes, depth);
        case kReal: return real(scopes, depth);
        case kString: return string(scopes, depth);
        case kDate: return date(scopes, depth);
        case kTimestamp: return timestamp(scopes, depth);
        default: return interval(type, scopes, depth);
    }
}

/// CASE in both forms and COALESCE.
ExpressionPtr RandomQueries::choice(Type type, const Scopes& scopes, int depth) {
    // All the results ask for the same type, which is then the type of the whole CASE or COALESCE.
    const auto next = [&] { return expression(type, scopes, depth + 1); };
    Expression choice{.type = type};
    switch (below(3)) {
        case 0: {
            choice.kind = kSimpleCase;
            const Type of = comparable_type();
            // The case operand and the values it is compared with share the type `of`, which need
            // not be that of the results.
            choice.operands.push_back(expression(of, scopes, depth + 1));
            for (size_t n = 1 + below(3); n > 0; --n) {
                choice.operands.push_back(plain(of, scopes));
                choice.operands.push_back(next());
            }
            break;
        }
        case 1:
            choice.kind = kSearchedCase;
            for (size_t n = 1 + below(3); n > 0; --n) {
                choice.conditions.push_back(condition(scopes, depth + 1));
                choice.operands.push_back(next());
            }
            break;
        default:
            choice.kind = kCoalesce;
            for (size_t n = 2 + below(3); n > 0; --n) choice.operands.push_back(next());
            // COALESCE has no ELSE, so it returns before the one below is drawn.
            return make(std::move(choice));
    }
    // Without an ELSE a row that meets no branch gives NULL.
    choice.has_else = !one_in(3);
    if (choice.has_else) choice.operands.push_back(next());
    return make(std::move(choice));
}

/// The divisor of a division or remainder, which is never zero: CASE WHEN x = 0 THEN 3 ELSE x END.
ExpressionPtr RandomQueries::nonzero(Type type, const Scopes& scopes, int depth) {
    ExpressionPtr divisor = expression(type, scopes, depth + 1);
    ExpressionPtr zero =
        type == kReal ? make({.kind = kConstant, .type = kReal, .constant = 0.0}) : integer_constant(0);
    ExpressionPtr other =
        type == kReal ? make({.kind = kConstant, .type = kReal, .constant = 0.5}) : integer_constant(3);
    // The same divisor node serves the comparison and the ELSE, so both see the same value. The
    // comparison is an equality by default, and `operands` holds the branch's result first, then
    // the ELSE. A NULL divisor fails the test and stays NULL. For reals the substitute is 0.5.
    return make({.kind = kSearchedCase,
                 .type = type,
                 .operands = {other, divisor},
                 .conditions = {make({.kind = ConditionKind::kCompare, .operands = {divisor, zero}})},
                 .has_else = true});
}

ExpressionPtr RandomQueries::integer(const Scopes& scopes, int depth) {
    const auto next = [&] { return expression(kInteger, scopes, depth + 1); };
    switch (below(8)) {
        case 0: return binary(kAdd, kInteger, next(), next());
        case 1: return binary(kSubtract, kInteger, next(), next());
        case 2: return binary(kMultiply, kInteger, next(), next());
        case 3: return binary(kModulo, kInteger, next(), nonzero(kInteger, scopes, depth));
        case 4: {
            // All six parts are asked of dates too, so the hour, minute and second of a date come
            // up.
            const bool of_date = one_in(2);
            ExpressionPtr from = of_date ? date(scopes, depth + 1) : plain(kTimestamp, scopes);
            return make({.kind = kExtract, .type = kInteger, .operands = {from}, .option = static_cast<int>(below(6))});
        }
        case 5: {
            // A number read back from its text, padded or not.
            const bool fixed = one_in(2);
            // INT_MIN prints as -2147483648, which has 11 characters, so a fixed length of 11 to
            // 14 holds the number whole and pads shorter ones.
            ExpressionPtr text = make({.kind = kCast,
                                       .type = kString,
                                       .operands = {next()},
                                       .option = fixed ? 11 + static_cast<int>(below(4)) : 0,
                                       .fixed = fixed});
            return make({.kind = kCast, .type = kInteger, .operands = {text}});
        }
        case 6: return binary(kSubtract, kInteger, plain(kInteger, scopes), next());
        default: return plain(kInteger, scopes);
    }
}

ExpressionPtr RandomQueries::real(const Scopes& scopes, int depth) {
    const auto next = [&] { return expression(kReal, scopes, depth + 1); };
    switch (below(6)) {
        // Here and in the cases below, one side may be an integer, so that arithmetic on mixed
        // types occurs with the integer on either side.
        case 0: return binary(kAdd, kReal, next(), one_in(2) ? next() : integer(scopes, depth + 1));
        case 1: return binary(kAdd, kReal, integer(scopes, depth + 1), next());
        case 2: return binary(kSubtract, kReal, next(), next());
        case 3: return binary(kMultiply, kReal, next(), one_in(2) ? next() : plain(kInteger, scopes));
        case 4: {
            // Both sides may be integers, and the quotient is still typed as a real.
            const Type left = one_in(2) ? kInteger : kReal;
            const Type right = one_in(2) ? kInteger : kReal;
            return binary(kDivide, kReal, expression(left, scopes, depth + 1), nonzero(right, scopes, depth));
        }
        default: return plain(kReal, scopes);
    }
}

ExpressionPtr RandomQueries::string(const Scopes& scopes, int depth) {
    const auto next = [&] { return expression(kString, scopes, depth + 1); };
    switch (below(7)) {
        case 0: return binary(kConcatenate, kString, next(), next());
        case 1: {
            Expression substring{.kind = kSubstring, .type = kString};
            substring.operands.push_back(next());
            // A constant start runs from -2 to 4, so it may lie at or before the position in front
            // of the first character.
            substring.operands.push_back(one_in(2) ? integer_constant(static_cast<int64_t>(below(7)) - 2)
                                                   : plain(kInteger, scopes));
            // The length runs from 0 to 4, zero giving an empty text; one time in three it is left
            // out.
            if (!one_in(3)) substring.operands.push_back(integer_constant(static_cast<int64_t>(below(5))));
            return make(std::move(substring));
        }
        case 2: {
            Expression trim{.kind = kTrim, .type = kString, .operands = {next()}, .option = static_cast<int>(below(3))};
            if (!one_in(3))
                trim.operands.push_back(make(
                    {.kind = kConstant, .type = kString, .constant = std::string(any_of(std::array{"a", " ", "b"}))}));
            return make(std::move(trim));
        }
        case 3: return make({.kind = one_in(2) ? kUpper : kLower, .type = kString, .operands = {next()}});
        case 4: {
            const bool fixed = one_in(2);
            // Three forms: CHAR of 11 to 13 characters, STRING without a length and STRING with a
            // length of 11.
            return make({.kind = kCast,
                         .type = kString,
                         .operands = {integer(scopes, depth + 1)},
                         .option = fixed       ? 11 + static_cast<int>(below(3))
                                   : one_in(2) ? 0
                                               : 11,
                         .fixed = fixed});
        }
        default: return plain(kString, scopes);
    }
}

ExpressionPtr RandomQueries::date(const Scopes& scopes, int depth) {
    switch (below(5)) {
        case 0: return binary(kAdd, kDate, plain(kDate, scopes), plain(kIntervalDays, scopes));
        case 1: return binary(kAdd, kDate, plain(kIntervalDays, scopes), plain(kDate, scopes));
        case 2: return binary(kSubtract, kDate, plain(kDate, scopes), plain(kIntervalDays, scopes));
        case 3:
            // With no timestamp in reach this falls through to a plain date.
            if (ExpressionPtr from = column(kTimestamp, scopes))
                return make({.kind = kCast, .type = kDate, .operands = {from}});
            [[fallthrough]];
        default: return plain(kDate, scopes);
    }
    (void)depth;
}

ExpressionPtr RandomQueries::timestamp(const Scopes& scopes, int depth) {
    switch (below(4)) {
        case 0:
            // The only place in this function that goes deeper, hence depth + 1.
            return binary(kAdd, kTimestamp, plain(kTimestamp, scopes), interval(kIntervalSeconds, scopes, depth + 1));
        case 1: return binary(kSubtract, kTimestamp, plain(kTimestamp, scopes), plain(kIntervalSeconds, scopes));
        case 2:
            if (ExpressionPtr from = column(kDate, scopes))
                return make({.kind = kCast, .type = kTimestamp, .operands = {from}});
            [[fallthrough]];
        default: return plain(kTimestamp, scopes);
    }
}

ExpressionPtr RandomQueries::interval(Type type, const Scopes& scopes, int depth) {
    // Recurses into interval() itself rather than expression(), and so needs its own stop at the
    // maximum depth.
    const auto next = [&] { return depth < kMaximumDepth ? interval(type, scopes, depth + 1) : plain(type, scopes); };
    switch (below(5)) {
        case 0: return binary(kAdd, type, next(), next());
        case 1: return binary(kSubtract, type, next(), next());
        // The factor runs from -2 to 2, which includes zero and a change of sign. An interval is
        // multiplied only by an integer, never by another interval.
        case 2: return binary(kMultiply, type, next(), integer_constant(static_cast<int64_t>(below(5)) - 2));
        case 3: return binary(kMultiply, type, integer_constant(static_cast<int64_t>(below(5)) - 2), next());
        default: return plain(type, scopes);
    }
}

ConditionPtr RandomQueries::condition(const Scopes& scopes, int depth) {
    // Half of the draws, and all from depth 4 on, give a single test; otherwise the parts joined
    // below go one level deeper.
    if (depth >= kMaximumDepth + 1 || one_in(2)) return predicate(scopes, depth);
    switch (below(3)) {
        case 0:
            return make({.kind = ConditionKind::kAnd,
                         .children = {condition(scopes, depth + 1), condition(scopes, depth + 1)}});
        case 1:
            return make(
                {.kind = ConditionKind::kOr, .children = {condition(scopes, depth + 1), condition(scopes, depth + 1)}});
        default: return make({.kind = ConditionKind::kNot, .children = {condition(scopes, depth + 1)}});
    }
}

ConditionPtr RandomQueries::predicate(const Scopes& scopes, int depth) {
    const Type type = comparable_type();
    const auto operand = [&](Type of) { return one_in(2) ? plain(of, scopes) : expression(of, scopes, depth + 1); };
    // The tested side tries a column two times in three, so that a condition mostly depends on the
    // row; operand() steps in when none has the type.
    const auto tested = [&](Type of) {
        ExpressionPtr found = one_in(3) ? nullptr : column(of, scopes);
        return found ? found : operand(of);
    };
    switch (below(9)) {
        case 0:
        case 1:
        case 2: {
            Condition compare{.kind = ConditionKind::kCompare, .comparison = static_cast<Comparison>(below(6))};
            // A row value of two now and then.
            std::vector<Type> types = {type};
            if (one_in(5)) types.push_back(comparable_type());
            // The left row value is stored whole before the right one: for two types the order is
            // left 1, left 2, right 1, right 2, and types[i] holds for operands i and i + 2.
            for (Type of : types) compare.operands.push_back(tested(of));
            for (Type of : types) compare.operands.push_back(operand(of));
            return make(std::move(compare));
        }
        case 3: {
            Condition between{.kind = ConditionKind::kBetween};
            between.operands.push_back(tested(type));
            // The bounds are drawn independently, so the lower one may exceed the upper one and
            // leave an empty range.
            for (int n = 0; n < 2; ++n) between.operands.push_back(operand(type));
            return make(std::move(between));
        }
        case 4: {
            Condition in{.kind = ConditionKind::kInList, .operands = {tested(type)}};
            for (size_t n = 1 + below(4); n > 0; --n) in.operands.push_back(plain(type, scopes));
            return make(std::move(in));
        }
        case 5: return like(scopes, depth);
        case 6:
            return make({.kind = ConditionKind::kIsNull,
                         .operands = {operand(any_of(std::array{kInteger, kString, kReal, kDate}))}});
        default:
            // Subqueries nest only while the depth allows; at the limit an IS NULL test takes
            // their place.
            if (depth < kMaximumDepth) return subquery_test(scopes, depth);
            return make({.kind = ConditionKind::kIsNull, .operands = {plain(type, scopes)}});
    }
}

ConditionPtr RandomQueries::like(const Scopes& scopes, int depth) {
    Condition like{.kind = ConditionKind::kLike};
    like.operands.push_back(one_in(2) ? plain(kString, scopes) : string(scopes, depth + 1));
    if (one_in(4)) {
        like.operands.push_back(plain(kString, scopes));  // a pattern that changes, NULL included
        return make(std::move(like));
    }
    // "a" and "a " differ only in a trailing blank, and "A%" from "a%" only in case, as do some of
    // the texts in the tables.
    constexpr std::array kPatterns = {"a%", "%b", "_", "a_", "%", "a", "a ", "%a%", "A%", "_b%", "", "%y"};
    // With "!" as the escape, "a!_b" stands for the literal a_b and "!%x" for %x, both of which
    // occur in the tables, while "a!!%" looks for texts that begin with a!.
    constexpr std::array kEscaped = {"a!_b", "!%x", "%!_%", "a!!%"};
    const bool escaped = one_in(4);
    like.operands.push_back(make(
        {.kind = kConstant, .type = kString, .constant = std::string(escaped ? any_of(kEscaped) : any_of(kPatterns))}));
    // The third operand is present only for an escaped pattern; the others contain no "!".
    if (escaped) like.operands.push_back(make({.kind = kConstant, .type = kString, .constant = std::string("!")}));
    return make(std::move(like));
}

ConditionPtr RandomQueries::subquery_test(const Scopes& scopes, int depth) {
    // The scopes are handed on as the outer rows, so the relation may refer to the row under test.
    // The raised depth counts on inside it.
    if (one_in(2)) return make({.kind = ConditionKind::kExists, .subquery = relation(scopes, depth + 1)});
    Type type = kInteger;
    // Must come before the tested value is built, since it sets `type` to that of the subquery's
    // column.
    RelationPtr subquery = one_column(scopes, depth + 1, &type);
    return make({.kind = ConditionKind::kInSubquery,
                 .operands = {one_in(2) ? plain(type, scopes) : expression(type, scopes, depth + 1)},
                 .subquery = subquery});
}

}  // namespace tarv::test
