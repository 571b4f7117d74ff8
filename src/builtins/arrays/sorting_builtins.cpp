#include "builtins/arrays/sorting_builtins.h"

#include "builtins/arrays/record_table.h"
#include "vm/values/assignment.h"
#include "vm/values/multi_language.h"

namespace tarv::builtins {
namespace {

constexpr int32_t kKeyErrorBase = -10;
constexpr int32_t kSearchKeyErrorBase = -20;
constexpr int32_t kNotAnArray = -11;

/// From the array, its keys and the optional count, which are the arguments from `first` on. Returns 0, or the
/// built-in's result.
int32_t read_layout(BuiltinCall& call, int first, RecordLayout& layout) {
    const mir_symbol& array = call.arg(first);
    const mir_symbol& description = call.arg(first + 1);
    if (!require_storage(description, call.entry().name) || !require_storage(array, call.entry().name)) return -1;
    if (!array.has(sym::ARRAY)) return kNotAnArray;
    const KeyError error = qss_key_prepare(array, description, call.long_arg_or(first + 2, kAllRecords), layout);
    return error == KeyError::kNone ? 0 : kKeyErrorBase + static_cast<int32_t>(error);
}

/// A multi-language array is worked on in `flat`, where each record holds all languages, by the current one.
RecordTable records_of(const mir_symbol& array, const RecordLayout& layout, std::string& flat) {
    if (!mir_is_ml_symbol(array)) return {array.contents, layout.length, 0, layout};
    flat = mlsym_to_buffer(array);
    const size_t slot_size = layout.length + 1;
    return {flat.data(), slot_size * al_available_lang_count(), slot_size * current_data_language(), layout};
}

BuiltinResult sort(BuiltinCall& call) {
    RecordLayout layout;
    if (const int32_t error = read_layout(call, 0, layout)) return call.return_long(error);
    mir_symbol& array = call.arg(0);
    std::string flat;
    records_of(array, layout, flat).qss_sort();
    if (mir_is_ml_symbol(array)) mlsym_from_buffer(array, flat);
    return call.return_long(0);
}

BuiltinResult search(BuiltinCall& call) {
    RecordLayout layout;
    if (const int32_t error = read_layout(call, 2, layout)) return call.return_long(error);
    const int32_t flags = call.long_arg(0);
    mir_symbol& value = call.arg(1);
    const mir_symbol& array = call.arg(2);

    mir_clean_dirty(value);
    std::string key;
    const SearchKeyError error = qss_search_key(array, layout, value, (flags & kSearchByImage) != 0, key);
    if (error != SearchKeyError::kNone) return call.return_long(kSearchKeyErrorBase + static_cast<int32_t>(error));

    std::string flat;
    const int64_t index = records_of(array, layout, flat).qss_search(flags, key.data());
    return call.return_long(index < 0 ? -1 : static_cast<int32_t>(index + 1));
}

constexpr builtin_entry kSortingBuiltins[] = {
    {"qss.sort", sort, "[long] (ref void records, void keys, [long count])",
     "qss.sort(records, keys, [count]) sorts the records of the array by the key description; 0, -11 when the first "
     "argument is no array, -10 less the error of a bad key description, -1 after missing data."},
    {"qss.search", search, "long (long mode, void value, void records, void keys, [long count])",
     "qss.search(mode, value, records, keys, [count]) looks the key value up in the sorted records; the number of the "
     "record found (from 1), -1 when there is none, or the negative codes of qss.sort and -20 less the error of a bad "
     "key value."},
};

}  // namespace

BuiltinFamily sorting_builtins() {
    return {"sorting and searching", kSortingBuiltins};
}

}  // namespace tarv::builtins
