/*
 * Checks that a symbol's flags, name, record, shape, storage and languages agree with one another.
 * is_valid_symbol runs the checks in a fixed order, because later ones read fields that earlier
 * ones have proved usable, and it keeps the first fault. For a view, check_base rebuilds the
 * string under it and sends that through is_valid_symbol too. Multi-language values go on to
 * mlsym_is_correct, which tests element by element with check_languages. With ReportFault::kYes
 * the text of the fault is also passed to mir_fatal.
 */
#include "vm/values/validity.h"

#include <bit>

#include "memory/allocator.h"
#include "util/multi_language.h"
#include "util/strings.h"
#include "vm/fatal.h"
#include "vm/process/process.h"
#include "vm/values/multi_language.h"
#include "vm/values/record_buffer.h"
#include "vm/values/views.h"

namespace tarv {
namespace {

/// What is wrong, or nothing.
using Fault = std::optional<std::string>;

constexpr std::string_view kRecordPrefix = "rcd.t";
constexpr size_t kTableCodeLength = 8;

Fault check_flags(const mir_symbol& symbol) {
    if (!symbol.name) return "a symbol must have a name";
    // Both no type and two types are refused, since element_size goes by the first type bit that
    // it finds set.
    if (!std::has_single_bit(symbol.flags & sym::kType)) return "a symbol should be either LONG, DOUBLE, or STRING";
    if (symbol.has(sym::ARRAY)) {
        if (symbol.dims < 1 || symbol.dims > kMaxDimensions) {
            return formatted("an ARRAY symbol cannot have %d dimensions", symbol.dims);
        }
        if (symbol.has(sym::EXPR | sym::COMBINED)) return "an ARRAY symbol should not be EXPR or COMBINED";
    }
    if (!symbol.has(sym::STRING)) {
        // A plain number must point at its own `value`, and a POINTER or ARRAY must not. A number
        // with null `contents` therefore passes only with one of these two flags.
        if (symbol.has_own_value() == symbol.has(sym::POINTER | sym::ARRAY)) {
            return "LONG/DOUBLE symbol has invalid contents pointer";
        }
        if (symbol.has(sym::TSS_STRING)) return "TSS_STRING flag but no STRING flag";
        if (symbol.has(sym::FIXED)) return "FIXED flag but no STRING flag";
    }
    if (symbol.has_all(sym::STRING | sym::ARRAY) && !symbol.has(sym::FIXED)) {
        return "STRING|ARRAY flags but no FIXED flag";
    }
    if (symbol.has_all(sym::EXPR | sym::POINTER)) return "both EXPR and POINTER flags";
    return std::nullopt;
}

Fault check_dictionary_name(const mir_symbol& symbol) {
    const std::string_view name = symbol.name;
    // Compares two truths: COMBINED without DD_NAME fails, and so does a DD_NAME symbol called
    // rcd.t... without COMBINED. After this a COMBINED name surely has the prefix, so the substr
    // below cannot start behind its end and throw.
    if ((symbol.has(sym::DD_NAME) && name.starts_with(kRecordPrefix)) != symbol.has(sym::COMBINED)) {
        return "All (and only) rcd.t... symbols may be COMBINED";
    }
    if (symbol.has(sym::COMBINED)) {
        if (!symbol.has(sym::STRING) || symbol.has(sym::TSS_STRING | sym::ARRAY | sym::EXPR)) {
            return "COMBINED must be STRING, and may not be TSS_STRING|ARRAY|EXPR";
        }
        if (!symbol.record) return "COMBINED symbol has no table info";
        const std::string code(symbol.record->table_code());
        if (code.empty()) return "COMBINED symbol has no dd_table info";
        // 'rcd.tppmmm123' must go with the table code 'ppmmm123'. Whatever follows those eight
        // characters is not compared.
        if (name.substr(kRecordPrefix.size(), kTableCodeLength) != code) {
            return formatted("COMBINED symbol with unexpected name: expected name 'rcd.t%s'", code.c_str());
        }
    } else if (symbol.has(sym::DD_NAME) && !name.starts_with("tmpsym")) {
        // The dot stands at index 8 and at least one character of the column must follow, which
        // makes 10 in all.
        if (name.size() < kTableCodeLength + 2 || name[kTableCodeLength] != '.') {
            return "DD_NAME symbol with unexpected name: expected ppmmm123.column";
        }
    }
    return std::nullopt;
}

Fault check_record(const mir_symbol& symbol) {
    const RecordBuffer* record = nullptr;
    if (symbol.has(sym::TABLE)) {
        if (!symbol.has(sym::LONG)) return "TABLE symbol (table pointer) must be a LONG";
        // Without storage, or when the handle yields null, there is no record whose fields could
        // be checked, and the symbol passes.
        if (symbol.contents) record = pointer_handle_find<RecordBuffer>(HandleKind::kTable, symbol.as_long());
    } else if (symbol.has(sym::COMBINED)) {
        record = symbol.record;
        // `record` cannot be null here, because check_dictionary_name has already refused a
        // COMBINED symbol without one.
        if (symbol.contents != record->row().data()) {
            return "COMBINED symbol (record buffer) does not point to its own record buffer";
        }
    }
    const std::optional<RecordBuffer::BrokenField> broken = record ? record->find_broken_field() : std::nullopt;
    if (!broken) return std::nullopt;
    return formatted("record buffer contains incorrect MLV for field %s: %s", broken->column.c_str(),
                     mlv_error_text(broken->mlv_error));
}

Fault check_shape(const mir_symbol& symbol) {
    if (!symbol.has_all(sym::STRING | sym::ARRAY)) return std::nullopt;
    // The innermost entry describes the string itself, so its count repeats `length`;
    // build_dimension_table sets both from the last count.
    const int32_t first = symbol.dimensions->front().count;
    if (static_cast<uint32_t>(first) == symbol.length) return std::nullopt;
    return formatted("STRING ARRAY symbol should have its length (%d) as its first dimension (%d)", symbol.length,
                     first);
}

Fault check_storage(const mir_symbol& symbol) {
    if (symbol.has(sym::TSS_STRING) && data_languages_active() && !mir_valid_malloc_id(symbol)) {
        return formatted("TSS_STRING symbol does not have a valid malloc_id, but has %d", symbol.malloc_id);
    }
    const size_t size = mir_symbol_size(symbol);
    // A POINTER array may lie inside larger storage, where `after` marks the end of the whole.
    // Without POINTER the storage must end exactly where the declared size does.
    if (symbol.has(sym::ARRAY) && !symbol.has(sym::POINTER) &&
        static_cast<size_t>(symbol.after - symbol.contents) != size) {
        return formatted("ARRAY symbol 'after' (%p) does not point at end of array data (contents %p sym_size %zu)",
                         symbol.after, symbol.contents, size);
    }
    return std::nullopt;
}

Fault check_base(const mir_symbol& view, ReportFault report) {
    if (!view.has(sym::TSS_STRING | sym::BASED) && view.basic_version != 0) {
        return formatted("single-byte EXPR symbol with wrong basic_version %d", view.basic_version);
    }
    // The rebuilt base no longer has EXPR, so is_valid_symbol goes just one level deeper. When
    // faults are reported, that of the base comes out before the one returned here.
    const std::optional<mir_symbol> base = mir_base_symbol(view, LanguageCheck::kNo);
    if (base && is_valid_symbol(*base, report, CheckBase::kYes)) return std::nullopt;
    return "EXPR symbol is based on invalid symbol";
}

Fault check_languages(const mir_symbol& element) {
    if (element.length < kMlHeaderSize) {
        return formatted("buffer length (%d) < mlv header(%d)", element.length, kMlHeaderSize);
    }
    // No block means a value that is stored flat, with nothing more to check.
    const std::span<char> block = mlsym_block(element);
    if (block.empty()) return std::nullopt;
    const int languages = al_available_lang_count();
    if (const int error = mlv_check_loose({block.data(), block.size()}, mir_symbol_length(element), languages)) {
        return formatted("mlvbuf_has_error() returned %d: %s", error, mlv_error_text(error));
    }
    // One slot with a determined language is enough. When all are undetermined, the block says no
    // more than a flat text would, and it is refused.
    for (int slot = 0; slot < languages; ++slot) {
        if (mlsym_lang_name(element, slot) != kUndeterminedLanguageCode) return std::nullopt;
    }
    return "every flat MLV should be stored flat";
}

}  // namespace

bool is_valid_symbol(const mir_symbol& symbol, ReportFault report, CheckBase with_base) {
    Fault fault;
    // check_shape relies on the type and dimension rules of check_flags, and check_record on the
    // record found by check_dictionary_name. Testing `fault` before each call keeps a check from
    // running after an earlier one has failed.
    for (const auto check : {check_flags, check_dictionary_name, check_record, check_shape}) {
        if (!fault) fault = check(symbol);
    }
    // A based symbol that has no storage yet is complete once flags, name and shape agree; the
    // checks below need `contents`.
    if (!fault && symbol.has(sym::BASED) && !symbol.contents) return true;
    if (!fault) fault = check_storage(symbol);
    if (!fault && with_base == CheckBase::kYes && symbol.has(sym::EXPR)) fault = check_base(symbol, report);
    // mlsym_is_correct reports its faults itself, so they do not pass through `fault`.
    if (!fault) return !mir_is_ml_symbol(symbol) || mlsym_is_correct(symbol, report);

    if (report == ReportFault::kYes) {
        mir_fatal("is_valid_symbol(%p %#o '%s'): %s", &symbol, symbol.flags, symbol.name ? symbol.name : "",
                  fault->c_str());
    }
    return false;
}

bool mlsym_is_correct(const mir_symbol& symbol, ReportFault report) {
    if (symbol.has(sym::EXPR)) {
        // A view is judged by the whole string under it, and must also lie in the text of the
        // current data language. The base has no EXPR, so the recursion ends after one step.
        const std::optional<mir_symbol> base = mir_base_symbol(symbol, LanguageCheck::kYes);
        return base && mlsym_is_correct(*base, report);
    }
    if (!mir_is_ml_symbol(symbol)) return true;
    // A length of 0 would mean a division by zero, so it gets one pass, in which check_languages
    // compares that length with the header size. Otherwise the storage limits the count: 250 bytes
    // hold two elements of 100.
    const size_t count = symbol.length == 0 ? 1 : symbol_bytes(symbol).size() / symbol.length;
    mir_symbol element;
    for (size_t index = 0; index < count; ++index) {
        point_at_string(element, symbol, index * symbol.length);
        const Fault fault = check_languages(element);
        if (!fault) continue;
        if (report == ReportFault::kYes) {
            const std::string which = index == 0 ? "" : formatted(" (array element %06zu)", index);
            mir_fatal("mlsym_is_correct(%p %#o '%s')%s: %s", &symbol, symbol.flags, symbol.name, which.c_str(),
                      fault->c_str());
        }
        return false;
    }
    return true;
}

bool mir_valid_malloc_id(const mir_symbol& symbol) {
    // The marks run from -1 to -3, so -4 is refused. Id 0 passes without a look at its totals,
    // while a higher id must belong to a pool with memory in it.
    if (symbol.malloc_id < 0) return symbol.malloc_id >= kOnStringStack;
    return symbol.malloc_id == 0 || malloc_totals(symbol.malloc_id) > 0;
}

}  // namespace tarv
