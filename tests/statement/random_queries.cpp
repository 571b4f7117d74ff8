/*
 * Builds random table rows and random select statements, each statement as a pair of texts that
 * ask the same of two dialects. query() picks aliased tables, ties them by conditions, chooses the
 * selected items and then adds grouping and ordering. Conditions nest through condition(),
 * predicate() and subquery_test(), with a depth that shrinks until no subquery can be drawn. Every
 * choice comes from one seeded generator, so the number and order of draws decide what follows,
 * and one more draw can change everything after it.
 */
#include "statement/random_queries.h"

#include <algorithm>
#include <array>
#include <set>

#include "util/strings.h"

namespace tarv {
namespace {

using enum Domain;

// These are indexes into sample_tables(), so both lists must keep the same order.
enum TableNumber { kCustomers, kSalespeople, kOrders, kLines };

constexpr std::array kNames = {"ann", "anna", "bob", "bert", "carl", "dora"};

// Kinds and dates are neither text nor number here: their values are written without quotes, yet
// they get no sum, average or arithmetic.
bool is_text(Domain domain) {
    return domain == kCode || domain == kName;
}

bool is_number(Domain domain) {
    return domain == kNumber || domain == kAmount;
}

// The quotes on the SQLite side are needed for the column limit, which is a keyword there:
// t1.limit becomes t1."limit".
Sql column_text(const std::string& alias, const char* column) {
    return {alias + "." + column, alias + ".\"" + column + '"'};
}

Sql joined(const std::vector<Sql>& parts, const char* separator) {
    Sql text;
    for (const Sql& part : parts) text += text.empty() ? part : separator + part;
    return text;
}

Sql row_value(const std::vector<Sql>& parts) {
    return Sql("{", "(") + joined(parts, ", ") + Sql("}", ")");
}

}  // namespace

// Aliases point into this list and are compared by address with its elements, so it is built once
// and must not change afterwards.
const std::vector<SampleTable>& sample_tables() {
    static const std::vector<SampleTable> tables = {
        {"tccom001", {{"cuno", kCode}, {"name", kName}, {"kind", kKind}, {"limit", kAmount}}, 1, 8},
        {"tccom002", {{"srep", kCode}, {"name", kName}}, 1, 5},
        {"tcsls001", {{"orno", kNumber}, {"cuno", kCode}, {"srep", kCode}, {"odat", kDate}}, 1, 12},
        {"tcsls002", {{"orno", kNumber}, {"pono", kNumber}, {"item", kCode}, {"quan", kAmount}}, 2, 18},
    };
    return tables;
}

std::vector<std::vector<std::string>> RandomQueries::rows(const SampleTable& table) {
    std::vector<std::vector<std::string>> rows;
    std::set<std::vector<std::string>> keys;
    // A row whose key was drawn before is dropped and not replaced, so a table may end with fewer
    // rows than asked. For tccom001, eight draws from the eight codes c0 to c7 seldom all differ.
    for (size_t i = 0; i < table.rows; ++i) {
        std::vector<std::string> row;
        for (const SampleColumn& column : table.columns) row.push_back(value(column.domain));
        if (keys.emplace(row.begin(), row.begin() + static_cast<ptrdiff_t>(table.key_parts)).second) {
            rows.push_back(row);
        }
    }
    return rows;
}

/// Amounts are quarters, so that sums are exact.
std::string RandomQueries::value(Domain domain) {
    switch (domain) {
        case kCode: return formatted("c%zu", below(8));
        case kName: return any_of(kNames);
        case kNumber: return std::to_string(1 + below(12));
        case kKind: return any_of(std::array{"1", "2", "5"});
        case kDate: return std::to_string(730000 + below(8));
        // A draw of 5 gives 6 / 4, written 1.50; the range is 0.25 to 6.00.
        default: return formatted("%.2f", static_cast<double>(1 + below(24)) / 4);
    }
}

std::string RandomQueries::literal(Domain domain) {
    return is_text(domain) ? "'" + value(domain) + "'" : value(domain);
}

// The number runs on through subqueries, for only query() resets it, so an inner alias does not
// hide an outer one.
RandomQueries::Alias RandomQueries::new_alias(const SampleTable& table) {
    return {formatted("t%d", ++aliases_), &table};
}

RandomQueries::Column RandomQueries::column(const Scope& scope) {
    const Alias& alias = any_of(scope);
    const SampleColumn& chosen = any_of(alias.table->columns);
    return {column_text(alias.name, chosen.name), chosen.domain};
}

/// Any column when it does not soon find such a one.
RandomQueries::Column RandomQueries::column(const Scope& scope, bool (*wanted)(Domain)) {
    Column chosen = column(scope);
    for (int tries = 0; tries < 100 && !wanted(chosen.domain); ++tries) chosen = column(scope);
    return chosen;
}

/// A column of the domain if one turns up, else a constant.
Sql RandomQueries::comparable(const Scope& scope, Domain domain) {
    for (int tries = 0; tries < 6; ++tries) {
        if (const Column other = column(scope); other.domain == domain) return other.text;
    }
    // A constant reads the same in both dialects while a column does not, and subquery_test()
    // tells the two apart by that.
    return literal(domain);
}

Sql RandomQueries::comparison_operator() {
    return any_of(std::array{" = ", " = ", " <> ", " < ", " <= ", " > ", " >= "});
}

Sql RandomQueries::aggregate(const Column& of) {
    const std::string function = std::array{"min", "max", "sum", "avg"}[below(is_number(of.domain) ? 4 : 2)];
    const Sql call = function + "(" + of.text + ")";
    // SQLite averages integers as a floating-point number, so 1 and 2 give 1.5; the cast cuts this
    // to 1 on that side.
    return function == "avg" && of.domain == kNumber ? Sql(call.classic, "cast(" + call.sqlite + " as int)") : call;
}

Sql RandomQueries::condition(const Scope& scope, int depth) {
    if (depth == 0 || one_in(2)) return predicate(scope, depth);
    // The count is raised while the operand is made, nested subqueries included, so that
    // key_range() knows that a NOT surrounds it. Lowering it again keeps the conditions made later
    // free of the mark.
    const int negation = one_in(5) ? 1 : 0;
    negations_ += negation;
    const Sql left = condition(scope, depth - 1);
    negations_ -= negation;
    if (negation != 0) return "not (" + left + ")";
    const char* const connective = one_in(3) ? " and " : " or ";
    return "(" + left + connective + condition(scope, depth - 1) + ")";
}

Sql RandomQueries::predicate(const Scope& scope, int depth) {
    const Column tested = column(scope);
    const Sql negation = one_in(3) ? " not" : "";
    const Sql op = comparison_operator();
    const std::array constants = {literal(tested.domain), literal(tested.domain), literal(tested.domain)};
    // At depth 0 the limit of 7 shuts out the subqueries, which ends the recursion; above it they
    // take two of the nine numbers.
    switch (below(depth > 0 ? 9 : 7)) {
        case 0: return tested.text + op + constants[0];
        case 1: return tested.text + op + comparable(scope, tested.domain);
        case 2: return tested.text + negation + " between " + constants[0] + " and " + constants[1];
        case 3: return tested.text + negation + " in (" + tarv::join(constants, ", ") + ")";
        case 4: return pattern_match(scope);
        case 5: return key_range(scope);
        case 6:
            if (!is_number(tested.domain)) return join(scope);
            return tested.text + " * 2 - 3" + op + comparable(scope, tested.domain);
        default: return subquery_test(scope, depth - 1);
    }
}

/// Ties the last table to another, where they have something in common.
Sql RandomQueries::join(const Scope& scope) {
    // The last table is left out of the candidates unless it is the only one, which is then
    // compared with itself. Where six draws find no column of the same domain, the tie is to a
    // constant instead.
    const Column ours = column({scope.back()});
    return ours.text + " = " + comparable({scope.begin(), scope.end() - (scope.size() > 1 ? 1 : 0)}, ours.domain);
}

/// A column's padding counts, so every pattern has an open end.
Sql RandomQueries::pattern_match(const Scope& scope) {
    const Sql tested = column(scope, is_text).text + (one_in(3) ? " not" : "");
    // The names cross over: the classic alike takes SQLite's like patterns, and the classic like
    // takes regular expressions. SQLite has no regexp function by default, so the connection must
    // define one.
    if (one_in(2)) return tested + Sql(" alike ", " like ") + any_of(std::array{"'a%'", "'%r%'", "'_o%'", "'c1%'"});
    return tested + Sql(" like ", " regexp ") + any_of(std::array{"'an.*'", "'[bc].*'", "'c[0-3].*'", "'.*r[lt].*'"});
}

Sql RandomQueries::key_range(const Scope& scope) {
    const Alias& alias = any_of(scope);
    const std::vector<SampleColumn>& columns = alias.table->columns;
    const size_t first = alias.table == &sample_tables()[kOrders] ? 1 : 0;
    const std::array parts = {columns[first], columns[alias.table == &sample_tables()[kOrders] ? 3 : 1]};
    std::vector<Sql> key;
    std::vector<Sql> lower;
    std::vector<Sql> upper;
    for (const SampleColumn& part : parts) {
        key.push_back(column_text(alias.name, part.name));
        lower.push_back(literal(part.domain));
        upper.push_back(literal(part.domain));
    }
    Sql tested = row_value(key);
    // These two columns are the whole key of the lines table, so its index name can stand for them
    // in the classic text.
    if (alias.table == &sample_tables()[kLines] && one_in(2)) tested.classic = alias.name + "._index1";

    // Serves the SQLite side of tests that hold part by part. With a lower key of (3, 5), the row
    // (4, 2) passes a row value's >=, since 4 > 3 decides, but fails here, since 2 < 5.
    const auto of_each_part = [&](const auto& test) { return ("(" + test(0) + " and " + test(1) + ")").sqlite; };
    // NOT turns "#>=" into "#<", which is not its complement.
    switch (below(negations_ > 0 ? 3 : 4)) {
        case 0: return tested + comparison_operator() + row_value(lower);
        case 1: return tested + " between " + row_value(lower) + " and " + row_value(upper);
        case 3:
            return {(tested + " #>= " + row_value(lower)).classic,
                    of_each_part([&](size_t i) { return key[i] + " >= " + lower[i]; })};
        default:
            return {(tested + " inrange " + row_value(lower) + " and " + row_value(upper)).classic,
                    of_each_part([&](size_t i) { return key[i] + " between " + lower[i] + " and " + upper[i]; })};
    }
}

Sql RandomQueries::subquery_test(const Scope& scope, int depth) {
    Scope own = {new_alias(any_of(sample_tables()))};
    Sql rest = Sql(" from ") + own[0].table->name + " " + own[0].name;
    std::vector<Sql> conditions;
    if (one_in(5)) {
        own.push_back(new_alias(any_of(sample_tables())));
        rest += Sql(", ") + own[1].table->name + " " + own[1].name;
        conditions.push_back(join(own));
    }
    // With the inner tables last, join() starts from one of them and may reach an outer table,
    // which correlates the subquery.
    Scope visible = scope;
    visible.insert(visible.end(), own.begin(), own.end());
    if (one_in(2)) conditions.push_back(join(visible));
    if (!one_in(3)) conditions.push_back(condition(one_in(3) ? visible : own, depth));
    if (!conditions.empty()) rest += " where " + joined(conditions, " and ");

    const Column selected = column(own);
    const Sql negation = one_in(3) ? " not" : "";
    const Sql op = comparison_operator();
    const Sql tested = comparable(scope, selected.domain);
    switch (below(4)) {
        case 0: return negation + " exists (select " + selected.text + rest + ")";
        case 1: return tested + op + "(select " + aggregate(selected) + rest + ")";
        case 2: return comparable(scope, kNumber) + op + "(select count(*)" + rest + ")";
        default:
            // Equal texts mean that comparable() fell back to a constant; such a test is turned
            // into exists.
            if (tested.classic == tested.sqlite) return negation + " exists (select " + selected.text + rest + ")";
            return tested + negation + " in (select " + selected.text + rest + ")";
    }
}

/// Follows a reference from an order, and selects the name that it leads to.
void RandomQueries::add_reference(const Scope& scope, Sql& from, std::vector<Sql>& conditions,
                                  std::vector<Sql>& items) {
    const auto order = std::ranges::find(scope, &sample_tables()[kOrders], &Alias::table);
    if (order == scope.end()) return;
    const Alias target = new_alias(sample_tables()[one_in(2) ? kCustomers : kSalespeople]);
    // The target's first column, cuno or srep, has the same name in the orders table, so one name
    // serves both ends of the link.
    const char* const key = target.table->columns.front().name;
    const std::string mode = any_of(std::array{"skip", "clear", "setunref"});
    const std::string table = formatted("%s %s", target.table->name, target.name.c_str());
    const std::string link = formatted("%s.%s = %s.%s", order->name.c_str(), key, target.name.c_str(), key);
    // Skip maps to an inner join, which drops orders without a match, and the other modes to a
    // left join, which keeps them.
    from += {", " + table, (mode == "skip" ? " join " : " left join ") + table + " on " + link};
    // SQLite has the link in its on clause already, so its side of the condition is just true.
    conditions.emplace_back(
        formatted("%s.%s refers to %s unref %s", order->name.c_str(), key, target.name.c_str(), mode.c_str()), "1");
    const std::string filler(mode == "setunref" ? 30 : 0, '*');
    items.emplace_back(target.name + ".name", "coalesce(" + target.name + ".name, '" + filler + "')");
}

/// Without groups only a count is selected, for the other functions give no row where SQL gives one of NULLs.
Sql RandomQueries::grouping(const Scope& scope, std::vector<Sql>& items) {
    if (one_in(5)) {
        items = {"count(*)"};
        return {};
    }
    items = {column(scope).text};
    if (const Sql second = column(scope).text; one_in(3) && second.classic != items[0].classic) items.push_back(second);
    Sql clause = " group by " + joined(items, ", ");
    const Column measured = column(scope);
    items.push_back(aggregate(measured));
    if (one_in(3)) {
        const Sql op = comparison_operator();
        // Here the last item is still the aggregate, so count(*) must not be added before this.
        clause += one_in(2) ? " having count(*)" + op + "2" : " having " + items.back() + op + literal(measured.domain);
    }
    if (one_in(2)) items.push_back("count(*)");
    return clause;
}

/// Rows are limited only when their order leaves no choice.
Sql RandomQueries::ordering(size_t item_count, size_t sortable, RandomQuery& query) {
    // Sort keys come from the first sortable items alone, so a name added by add_reference() is
    // not one; item_count then exceeds the number of keys, and the query gets no row limit.
    query.ordered_columns = one_in(2) ? 1 + below(sortable) : 0;
    std::vector<Sql> keys;
    for (size_t i = 1; i <= query.ordered_columns; ++i)
        keys.emplace_back(std::to_string(i) + (one_in(3) ? " desc" : ""));
    const Sql clause = keys.empty() ? Sql() : " order by " + joined(keys, ", ");
    const std::string set = one_in(6) ? " as prepared set" : " as set";
    if (query.ordered_columns < item_count || one_in(2)) return clause + Sql(set, "");
    const std::string rows = std::to_string(1 + below(7));
    return clause + Sql(set + " with " + rows + " rows", " limit " + rows);
}

RandomQuery RandomQueries::query() {
    aliases_ = 0;
    Scope scope;
    std::vector<Sql> tables;
    std::vector<Sql> conditions;
    for (size_t count = 1 + below(3); scope.size() < count;) {
        const Alias& alias = scope.emplace_back(new_alias(any_of(sample_tables())));
        tables.emplace_back(formatted("%s %s", alias.table->name, alias.name.c_str()));
        if (scope.size() > 1 && !one_in(6)) conditions.push_back(join(scope));
    }
    if (!one_in(6)) conditions.push_back(condition(scope, 2));

    Sql from = joined(tables, ", ");
    std::vector<Sql> items;
    const bool grouped = one_in(3);
    const Sql groups = grouped ? grouping(scope, items) : Sql();
    for (const size_t count = grouped ? 0 : 1 + below(3); items.size() < count;) items.push_back(column(scope).text);
    const size_t sortable = items.size();
    if (!grouped && one_in(2)) add_reference(scope, from, conditions, items);
    // The variables are added once the group by and having clauses have copied the item texts, for
    // they belong to the select list alone: t1.cuno becomes t1.cuno :v0.
    for (size_t i = 0; i < items.size(); ++i) items[i].classic += formatted(" :v%zu", i);

    RandomQuery query;
    query.text = "select " + joined(items, ", ") + " from " + from;
    if (!conditions.empty()) query.text += " where " + joined(conditions, " and ");
    query.text += groups + ordering(items.size(), sortable, query);
    return query;
}

}  // namespace tarv
