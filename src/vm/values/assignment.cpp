#include "vm/values/assignment.h"

#include "env/system/tools_version.h"
#include "text/width.h"
#include "util/strings.h"
#include "vm/fatal.h"
#include "vm/process/process.h"
#include "vm/values/access.h"
#include "vm/values/multi_language.h"
#include "vm/values/record_buffer.h"
#include "vm/values/string_copy.h"
#include "vm/values/views.h"

namespace tarv {
namespace {

constexpr uint32_t kKind = sym::kType | sym::ARRAY | sym::COMBINED;
constexpr size_t kMaxConvertedText = 8190;

void copy_what_fits(std::span<char> destination, std::span<const char> source) {
    std::char_traits<char>::move(destination.data(), source.data(), std::min(destination.size(), source.size()));
}

bool is_temporary(const mir_symbol& symbol) {
    return current_cpu().stack.holds(symbol);
}

bool report_incompatible_types(const mir_symbol& destination, const mir_symbol& source) {
    const auto describe = [](const mir_symbol& symbol) {
        return formatted("%s%s %s", symbol.name, is_temporary(symbol) ? "[tempsym]" : "",
                         mir_symbol_flag_names(symbol.flags).c_str());
    };
    mir_fatal("process %d: mv_symbols error : INCOMPATIBLE TYPES:\n(%s, %s)\n", current_process()->pid,
              describe(destination).c_str(), describe(source).c_str());
    return false;
}

bool report_incompatible_shapes(const mir_symbol& destination, const mir_symbol& source) {
    const auto describe = [](const mir_symbol& array) {
        const auto count = [&](int level) { return level < 0 ? 0 : (*array.dimensions)[level].count; };
        return formatted("%s(%d,%d,%d,%d)%s", array.name, count(0), count(array.dims - 1), count(array.dims - 2),
                         count(array.dims - 3), is_temporary(array) ? " [tempsym]" : "");
    };
    mir_fatal("process %d: mv_symbols error : INCOMPATIBLE STRING ARRAY DIMENSIONS:\n(%s, %s)\n",
              current_process()->pid, describe(destination).c_str(), describe(source).c_str());
    return false;
}

bool agree_but_for_outermost(const mir_symbol& a, const mir_symbol& b) {
    const auto inner = [](const mir_symbol& array) { return std::span(*array.dimensions).first(array.dims - 1); };
    return std::ranges::equal(inner(a), inner(b), {}, &Dimension::count, &Dimension::count);
}

bool move_string_array(mir_symbol& destination, const mir_symbol& source) {
    if (!agree_but_for_outermost(destination, source) && al_dt_version_flag()) {
        return report_incompatible_shapes(destination, source);
    }
    mir_copy_ml_symbol(destination, source, std::max(mir_symbol_size(destination), mir_symbol_size(source)));
    return true;
}

void move_to_string(mir_symbol& destination, const mir_symbol& source) {
    if (!source.has(sym::COMBINED)) {
        mir_put_string_in_symbol(destination, get_bounded_text(source, kMaxConvertedText, kStripBlanks), source.flags);
        return;
    }
    if (source.record) source.record->record_to_columns();
    copy_what_fits(mir_symbol_text(destination), source.record ? source.record->row() : symbol_bytes(source));
    mlsym_propagate_write(destination);
}

bool move_record(RecordBuffer& destination, RecordBuffer& source) {
    const bool same_languages = source.has_multi_language_fields() == destination.has_multi_language_fields();
    if (!same_languages || source.row().size() != destination.row().size()) {
        const auto describe = [&](const RecordBuffer& record) {
            const char* languages = record.has_multi_language_fields() ? "with MLF, " : "without MLF, ";
            return formatted("%s (%sint_len %zu)", std::string(record.table_code()).c_str(),
                             same_languages ? "" : languages, record.row().size());
        };
        mir_fatal("Assignment between record buffers %s  --> %s not possible", describe(source).c_str(),
                  describe(destination).c_str());
        return false;
    }
    source.record_to_columns();
    copy_what_fits(destination.row(), source.row());
    destination.columns_to_record();
    return true;
}

bool move_to_record(mir_symbol& destination, const mir_symbol& source) {
    const bool from_record = source.has(sym::COMBINED);
    if (!destination.record || (from_record && !source.record)) {
        copy_what_fits(symbol_bytes(destination), mir_symbol_text(source));
        return true;
    }
    if (from_record) return move_record(*destination.record, *source.record);
    copy_what_fits(destination.record->row(), mir_symbol_text(source));
    destination.record->columns_to_record();
    return true;
}

bool is_stale_view(const mir_symbol& source) {
    if (!source.has_all(sym::EXPR | sym::TSS_STRING) || !data_languages_active()) return false;
    const std::optional<mir_symbol> base = mir_base_symbol(source, LanguageCheck::kNo);
    return !base || !mlsym_check_view(source, *base);
}

bool assign_string(mir_symbol& destination, const mir_symbol& source) {
    if (mir_is_ml_symbol(source)) {
        mir_assign_ml_string(destination, source);
        return true;
    }
    if (is_stale_view(source)) return false;
    mir_put_string_in_symbol(destination, {source.contents, source.length}, source.flags);
    return true;
}

void blank_prefix(mir_symbol& view, const char* base_text) {
    if (view.has(sym::FIXED)) return;
    for (char* at = view.contents; at > base_text && at[-1] == '\0';) *--at = ' ';
    view.flags |= sym::FIXED;
}

void put_string_in_view(mir_symbol& view, std::string_view text, uint32_t text_flags) {
    const std::optional<mir_symbol> base = mir_base_symbol(view, LanguageCheck::kYes);
    if (!base) return;
    const std::span<char> whole = mir_symbol_text(*base);
    const size_t start = view.contents - whole.data();
    const size_t room = std::min<size_t>(view.length, whole.size() - start);
    blank_prefix(view, whole.data());

    size_t positions = room;
    if (view.has(sym::TSS_STRING)) {
        const size_t all = positions_in(whole.size());
        const auto used = static_cast<size_t>(TSSmbs_width({whole.data(), start}));
        positions = std::min<size_t>(all - std::min(used, all), view.length);
    }
    mir_copy_string({view.contents, room}, positions, view.flags, text, text_flags);
}

}  // namespace

bool mir_assign_symbol(mir_symbol& destination, const mir_symbol& source) {
    if (!destination.contents || !source.contents) {
        raise_null_pointer();
        return false;
    }
    switch (destination.flags & kKind) {
        case sym::LONG: destination.as_long() = get_lval(source); return true;
        case sym::DOUBLE: destination.as_double() = get_dval(source); return true;
        case sym::STRING:
            if ((source.flags & (sym::STRING | sym::COMBINED)) == sym::STRING)
                return assign_string(destination, source);
            break;
    }
    return mv_symbols(destination, source);
}

bool mv_symbols(mir_symbol& destination, const mir_symbol& source) {
    const uint32_t kind = destination.flags & kKind;
    const uint32_t source_kind = source.flags & kKind;
    switch (kind) {
        case sym::STRING: move_to_string(destination, source); return true;
        case sym::LONG | sym::ARRAY:
        case sym::DOUBLE | sym::ARRAY:
            if (source_kind != kind) break;
            copy_what_fits(symbol_bytes(destination), symbol_bytes(source));
            return true;
        case sym::STRING | sym::ARRAY:
            if (source_kind != kind) break;
            return move_string_array(destination, source);
        case sym::STRING | sym::COMBINED:
            if (source_kind != kind && source_kind != sym::STRING) break;
            return move_to_record(destination, source);
    }
    return report_incompatible_types(destination, source);
}

void mir_put_string_in_symbol(mir_symbol& symbol, std::string_view text, uint32_t text_flags) {
    if (text_flags & sym::STRIP_SYM) {
        const std::string_view stripped = without_trailing_blanks(up_to_nul(text));
        if (!stripped.empty()) text = stripped;
    }
    if (symbol.has(sym::EXPR)) {
        put_string_in_view(symbol, text, text_flags);
    } else {
        const std::span<char> field = mir_symbol_text(symbol);
        const bool counts_positions = (symbol.flags & (sym::TSS_STRING | sym::TSS_BYTE_LEN)) == sym::TSS_STRING;
        const size_t positions = counts_positions ? positions_in(field.size()) : field.size();
        if (!mir_copy_string(field, positions, symbol.flags, text, text_flags)) symbol.flags |= sym::DIRTY_SYM;
    }
    mlsym_propagate_write(symbol);
}

void mir_view_blank_prefix(mir_symbol& view) {
    if (!view.has(sym::EXPR)) return;
    const std::optional<mir_symbol> base = mir_base_symbol(view, LanguageCheck::kYes);
    if (base) blank_prefix(view, mir_symbol_data(*base));
}

void mir_fill_after(mir_symbol& symbol, size_t offset) {
    const std::span<char> field = mir_symbol_text(symbol);
    if (symbol.has(sym::NOT_FIXED) || offset >= field.size()) return;
    std::ranges::fill(field.subspan(offset), symbol.has(sym::FIXED) ? ' ' : '\0');
}

void mir_clean_dirty(mir_symbol& symbol) {
    if (!symbol.has(sym::DIRTY_SYM)) return;
    symbol.flags &= ~sym::DIRTY_SYM;
    if (!symbol.has(sym::FIXED)) mir_symbol_pad_strings(symbol);
}

}  // namespace tarv
