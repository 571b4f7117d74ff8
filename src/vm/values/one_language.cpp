/*
 * Assigns a single data language of a string by editing a temporary. That language's text is
 * copied into a flat string, the assignment is made there, and take_language_from merges the
 * outcome into the real slots. A view goes the same way through its base, and is then pointed at
 * the base's current text again.
 */
#include "vm/values/one_language.h"

#include <algorithm>

#include "util/multi_language.h"
#include "util/strings.h"
#include "vm/process/process.h"
#include "vm/values/access.h"
#include "vm/values/assignment.h"
#include "vm/values/multi_language.h"
#include "vm/values/views.h"

namespace tarv {
namespace {

/// A temporary of the same kind, in which one language's text serves them all. Its name shows in the traces.
mir_symbol flat_copy(const mir_symbol& string, int language, const char* name) {
    mir_symbol flat;
    flat.name = name;
    // The length includes the header, so both strings have the same width, on which
    // take_language_from relies.
    flat.become_string(current_cpu().strings.allocate(string.length), kOnStringStack,
                       string.flags & (sym::TSS_STRING | sym::TSS_BYTE_LEN | sym::FIXED));
    // Has to precede mir_symbol_data, which looks for a block address in the header.
    mlsym_init_headers(flat);
    std::copy_n(mir_symbol_data_lang(string, language), mir_symbol_length(string), mir_symbol_data(flat));
    return flat;
}

void take_language_from(mir_symbol& string, mir_symbol& edited, int language) {
    mir_clean_dirty(edited);
    mir_clean_dirty(string);
    // The edited string is flat, so each of its slots receives the edited text.
    const std::span<char> new_slots = mlsym_fill_block(edited);
    const std::span<char> slots = mlsym_fill_block(string);
    mlv_update_slot({slots.data(), slots.size()}, {new_slots.data(), new_slots.size()}, slots, language,
                    mir_symbol_length(string), al_available_lang_count());
    mlsym_collapse(string);
}

void set_through_view(mir_symbol& view, const mir_symbol& source, int language) {
    std::optional<mir_symbol> base = mir_base_symbol(view, LanguageCheck::kYes);
    if (!base || !mlsym_check_view(view, *base)) return;
    base->name = "tmpsym(basic_of_dest:dest=EXPR)";
    // Measured in the current language's text, into which the view points, even if another
    // language is being set.
    const size_t offset = view.contents - mir_symbol_data(*base);

    mir_symbol edited = flat_copy(*base, language, "tmpsym(basic_of_flat)");
    mir_symbol part;
    make_view(part, edited, offset, view.length);
    part.name = "tmpsym(flat)";
    mir_put_string_in_symbol(part, get_text_in_language(source, language), source.flags);
    take_language_from(*base, edited, language);
    // The merge may have given the base a block or dropped the one it had, so the old address may
    // no longer hold.
    view.contents = mir_symbol_data(*base) + offset;
}

}  // namespace

std::string_view get_text_in_language(const mir_symbol& symbol, int language) {
    // Views also go this way, so the language makes no difference for them.
    if (!mir_is_ml_symbol(symbol) || !symbol.contents) return get_text(symbol);
    return up_to_nul({mir_symbol_data_lang(symbol, language), mir_symbol_length(symbol)});
}

void mlsym_set_one_lang(mir_symbol& destination, const mir_symbol& source, int language) {
    if (!destination.has(sym::TSS_STRING) || !data_languages_active() || !destination.contents) {
        mir_assign_symbol(destination, source);
        return;
    }
    // A negative language means that none is chosen, and selects slot 0.
    language = std::max(language, 0);
    if (destination.has(sym::EXPR)) return set_through_view(destination, source, language);

    mir_symbol edited = flat_copy(destination, language, "tmpsym(flat)");
    mir_put_string_in_symbol(edited, get_text_in_language(source, language), source.flags);
    take_language_from(destination, edited, language);
}

}  // namespace tarv
