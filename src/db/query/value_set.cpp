/*
 * Looks values up in row sets and fills sets with company numbers. A lookup in a suitably sorted
 * set first halves its way to the first candidate, then reads forward as in any other set until a
 * member matches or the order rules out the rest. Company numbers from a specification, a single
 * number or another set all pass through add_compnr(), which inserts them as distinct rows.
 * Lookups and fills move the read position that a set carries, so a set cannot be searched in the
 * middle of another read over it.
 */
#include "db/query/value_set.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "db/query/rds.h"
#include "db/query/rds_sorted.h"
#include "util/strings.h"

namespace tarv {
namespace {

using enum QpResult;

constexpr size_t kCompnrDigits = 3;

// The kind of the value sought, not that of the member, chooses the comparison. A real is compared
// at its own number of decimals, whatever the member has.
bool equals_member(const qp_value& value, const qp_value& member) {
    if (value.kind == QpCode::kString) return qp_str_equal_padded(value.text, member.text);
    if (value.kind == QpCode::kDouble) {
        return qp_compare_rounded(value.real.diga, value.real.value, get_dbl_value(member).value) == 0;
    }
    // The value is an integer here, as CmpLongSet() lets only texts and numbers through. A real
    // member goes through do_compare(), which rounds.
    const bool equal = member.kind == QpCode::kLong ? member.integer == value.integer : do_compare(value, member) == 0;
    if (qp_tracing(kQpTraceDetails)) {
        qp_log(0, "CmpLongSet: %d %d ret %d\n", get_bs4_value(member), value.integer, equal ? 0 : 1);
    }
    return equal;
}

/// Negative, zero or positive as a member sorts before, with or after the value.
int member_order(const qp_value& member, const qp_value& value) {
    if (value.kind == QpCode::kString) return qp_collate(member.text, value.text);
    // Equality comes first so that a member that differs only beyond the decimals that count is
    // "with" the value; the plain comparison below would put it before or after.
    if (equals_member(value, member)) return 0;
    return get_dbl_value(member).value < get_dbl_value(value).value ? -1 : 1;
}

/// Whether a set is in the order of its first column's values, so that halving finds a member.
bool is_searchable(const qp_rds& set) {
    const rds_column& column = set.columns.front();
    return set.is_sorted() && !set.has_bitmaps() && !set.group && column.type < RdsType::kRaw &&
           (set.sort_keys.empty() || set.sort_keys.front() == 1);
}

/// Moves the read position to the first member that does not sort before the value.
bool seek_member(qp_rds& set, const qp_value& value) {
    // The halving goes through `index`, so rows still waiting to be ordered must be put in their
    // places first.
    if (!rds_order_pending_rows(set)) return false;
    int32_t low = 0;
    // The answer stays within low to high. With members 10, 20, 30, 40 and the value 30, middle 2
    // holds 30 and high becomes 2, then middle 1 holds 20 and low becomes 2, where the search
    // ends.
    for (int32_t high = set.tot_entry; low < high;) {
        const int32_t middle = low + (high - low) / 2;
        if (!rds_read_row(set, set.index[static_cast<size_t>(middle)])) return false;
        if (member_order(rds_first_column_value(set, rds_current_row(set)), value) < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // This is tot_entry when every member sorts before the value.
    set.cur_entry = low;
    return true;
}

bool add_compnr(qp_rds& set, int32_t company) {
    std::array<char, sizeof company> row;
    put_integer(QDM_LONG, row, company);
    return rds_insert_distinct(set, row);
}

bool add_compnr_set(qp_rds& set, qp_rds& companies) {
    // Checked before the loop, because rds_get_long() is used on this column for every row.
    if (rds_value_kind(companies.columns.front().type) != QpCode::kLong) {
        qp_error("Expected SetOfLONG for compnr\n");
        return false;
    }
    rds_rewind(companies);
    QpResult fetched;
    while ((fetched = rds_fetch_next(companies)) == kYes) {
        if (!add_compnr(set, rds_get_long(companies.columns.front(), rds_current_row(companies)))) return false;
    }
    // The loop also ends on a read error, so only kNo means that all rows were added. Rows added
    // before a failure stay in the set.
    return fetched == kNo;
}

}  // namespace

QpResult CmpLongSet(qp_rds& set, const qp_value& value) {
    const bool of_texts = rds_value_kind(set.columns.front().type) == QpCode::kString;
    // A value of the wrong kind counts as not found rather than as an error.
    if (of_texts ? value.kind != QpCode::kString : !value.is_number()) {
        std::fprintf(stderr, "Unexpected type %d in SET\n", to_int(value.kind));
        return kNo;
    }
    // The rewind must come before seek_member(), which sets the read position that the loop starts
    // from.
    rds_rewind(set);
    const bool searchable = is_searchable(set);
    if (searchable && !seek_member(set, value)) return kError;

    QpResult fetched;
    while ((fetched = rds_fetch_next(set)) == kYes) {
        // A row whose column holds no value cannot match. is_searchable() turns down sets with
        // bitmaps, so the halving needs no such test.
        if (set.has_bitmaps() && set.columns.front().state != RdsState::kValue) continue;
        const qp_value member = rds_first_column_value(set, rds_current_row(set));
        if (equals_member(value, member)) return kYes;
        // Several texts may collate with the value though their bytes differ, so one unequal
        // member does not end the search; only a member that sorts elsewhere does.
        if (searchable && member_order(member, value) != 0) return kNo;
    }
    return fetched;
}

std::optional<std::vector<int32_t>> qp_parse_compnr_spec(std::string_view specification) {
    std::vector<int32_t> companies;
    const auto groups = split(without_trailing_blanks(specification), ',');
    for (const std::string_view group : groups) {
        // The first bad group ends the loop and leaves fewer numbers than groups, which the test
        // below detects: "100,20" gives one number for two groups.
        if (group.size() != kCompnrDigits || !std::ranges::all_of(group, is_digit)) break;
        companies.push_back(*parse_integer<int32_t>(group));
    }
    if (!groups.empty() && companies.size() == groups.size()) return companies;
    qp_error("Incorrect format for companynr specification: '%s'", std::string(specification).c_str());
    return std::nullopt;
}

QpResult qp_compnr_in_spec(int32_t company, std::string_view specification) {
    // The whole specification is parsed first, so a malformed one gives kError even if the company
    // stands at its beginning.
    const auto companies = qp_parse_compnr_spec(specification);
    if (!companies) return kError;
    return yes_if(std::ranges::any_of(*companies, [company](int32_t listed) {
        if (qp_tracing(kQpTraceDetails)) qp_log(0, "CmpComp %d and %d\n", company, listed);
        return listed == company;
    }));
}

bool qp_add_compnrs(qp_rds& set, const qp_value& companies) {
    switch (companies.kind) {
        case QpCode::kLong: return add_compnr(set, companies.integer);
        case QpCode::kSet: return add_compnr_set(set, *companies.set);
        case QpCode::kString: {
            const auto numbers = qp_parse_compnr_spec(companies.text);
            // Stops at the first number that cannot be added; those before it stay in the set.
            return numbers && std::ranges::all_of(*numbers, [&](int32_t number) { return add_compnr(set, number); });
        }
        default: qp_error("Expected LONG for compnr, found type %d\n", to_int(companies.kind)); return false;
    }
}

bool qp_compnr_spec_to_set(qp_rds& set, std::string_view specification) {
    rds_clear_one(set);
    // Rows that are still there after the clearing mark a kept set, whose specification is not
    // read again.
    const bool filled = set.tot_entry > 0 || qp_add_compnrs(set, qp_value::of(specification));
    rds_rewind(set);
    return filled;
}

}  // namespace tarv
