/*
 * Ranks a table's indexes by how far their key and a list of columns agree from the front on.
 * dbs_dd_match_index walks the indexes, classify turns the matched length into a class and
 * replaces decides whether a candidate beats the best so far; dbs_index_match_class grades one
 * given index.
 */
#include "driver/framework/dictionary/index_match.h"

#include <algorithm>

namespace tarv::driver {
namespace {

template <typename Equal>
size_t common_length(ColumnList a, ColumnList b, Equal equal) {
    return static_cast<size_t>(std::ranges::mismatch(a, b, equal).in1 - a.begin());
}

IndexMatchClass classify(const dbs_index& index, size_t matched, size_t key_length, size_t list_length) {
    // Tested first, since an empty key would otherwise pass as a whole match. With key (a, b, c),
    // list (a, b) gives kLeadingKey and list (a, x) gives kPartial.
    if (matched == 0) {
        return IndexMatchClass::kNone;
    }
    if (matched == key_length) {
        return index.dupl ? IndexMatchClass::kWholeKey : IndexMatchClass::kUniqueKey;
    }
    return matched == list_length ? IndexMatchClass::kLeadingKey : IndexMatchClass::kPartial;
}

bool replaces(const IndexMatch& candidate, const IndexMatch& best) {
    if (candidate.match_class != best.match_class) {
        return candidate.match_class < best.match_class;
    }
    // A later unique key displaces an earlier one; in the other classes a tie keeps the earlier
    // index.
    return candidate.match_class == IndexMatchClass::kUniqueKey || candidate.count > best.count;
}

}  // namespace

ColumnList dbs_index_base_parts(ColumnList parts) {
    return {parts.begin(), std::ranges::find_if(parts, [](const dbs_column* part) { return !part->has(kColBase); })};
}

IndexMatchClass dbs_index_match_class(const dbs_index& index, ColumnList columns) {
    const size_t matched = common_length(dbs_index_base_parts(index.parts), columns, std::equal_to<>());
    return classify(index, matched, index.parts.size(), columns.size());
}

IndexMatch dbs_dd_match_index(const dbs_dd& dd, ColumnList columns) {
    IndexMatch best{.index = dbs_dd_find_index(dd, kPrimaryIndex)};
    for (const dbs_index& index : dd.indexes) {
        const ColumnList key = dbs_index_base_parts(index.parts);
        // Names are compared, so columns of another copy of the layout match as well.
        const size_t matched =
            common_length(key, columns, [](const dbs_column* a, const dbs_column* b) { return a->name == b->name; });
        if (matched == 0) {
            continue;
        }
        // A whole key counts the full list: key (a, b) against (a, b, c) gives 3, not 2.
        const IndexMatch candidate{classify(index, matched, key.size(), columns.size()),
                                   matched == key.size() ? columns.size() : matched, &index};
        if (replaces(candidate, best)) {
            best = candidate;
        }
    }
    return best;
}

}  // namespace tarv::driver
