/*
 * Keeps a text for each data language within the elements of a string value. Element works on the
 * raw bytes of one element: its header, its default text and the separately allocated block of
 * slots. Functions that treat a whole value reach their elements through for_each_element, while
 * others touch only the first. A write either goes slot by slot, with need_block before it, or
 * goes into the current text and is followed by flattening. Flattening raises the version, which
 * mlsym_check_view compares with the one that a view remembers.
 */
#include "vm/values/multi_language.h"

#include "memory/allocator.h"
#include "util/multi_language.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/fatal.h"
#include "vm/process/process.h"
#include "vm/values/access.h"
#include "vm/values/assignment.h"
#include "vm/values/string_copy.h"
#include "vm/values/views.h"

namespace tarv {
namespace {

// Marks a slot that merely repeats the default text.
constexpr char kFallsBack = kMlvValid | kMlvUndetermined;
// The version directly follows the address: with pointers of 8 bytes it takes bytes 8 to 11, which
// completes the 12 of kMlHeaderSize.
constexpr size_t kVersionOffset = sizeof(char*);

const char* name_for_traces(const mir_symbol& symbol) {
    return *symbol.name ? symbol.name : "--no name--";
}

bool traces_blocks() {
    return tracing(dbg::kSymbols, 1);
}

/// One string of a multi-language symbol. Its header need not be aligned.
class Element {
public:
    // Keeps a reference to the symbol and a pointer into its storage, so an Element must not
    // outlive either. The offset must be that of an element's first byte.
    explicit Element(const mir_symbol& symbol, size_t offset = 0)
        : symbol_(symbol), header_(symbol.contents + offset), width_(mir_symbol_length(symbol)) {}

    // Writes the header without reading it: a block address that stood there is lost, not freed.
    void initialize() {
        set_block(nullptr);
        set_version(1);
    }

    uint32_t version() const { return load<uint32_t>(kVersionOffset); }
    void raise_version() { set_version(version() + 1); }

    bool is_flat() const { return block().empty(); }
    // A slot is the text and one status byte. With a width of 10 and 3 languages the block has 33
    // bytes, and slot 1 has its text at 11 to 20 and its status at 21.
    size_t block_size() const { return al_available_lang_count() * (width_ + 1); }
    std::span<char> block() const {
        char* const start = load<char*>(0);
        return {start, start ? block_size() : 0};
    }

    std::span<char> default_text() const { return {header_ + kMlHeaderSize, width_}; }
    std::span<char> text(int language) const {
        return is_flat() ? default_text() : block().subspan(language * (width_ + 1), width_);
    }
    // Needs a block, since a flat element has no status bytes to refer to.
    char& status(int language) const { return block()[language * (width_ + 1) + width_]; }

    /// Writes the block that the element has, or would have.
    void copy_slots_to(std::span<char> slots) const {
        if (!is_flat()) {
            std::ranges::copy(block(), slots.begin());
            return;
        }
        for (auto out = slots.begin(); out != slots.end();) {
            out = std::ranges::copy(default_text(), out).out;
            *out++ = kFallsBack;
        }
    }

    void need_block() {
        if (!is_flat()) return;
        char* const start = allocate_block();
        // The slots are filled while the header still says flat. After set_block, copy_slots_to
        // would take the new block for its source and copy it onto itself.
        copy_slots_to({start, block_size()});
        set_block(start);
        if (!traces_blocks()) return;
        trace_print("mlv alloc: (sym %p) %p [size %8zu] (%s) in %s\n", &symbol_, start, block_size(),
                    name_for_traces(symbol_), debug_position_text().c_str());
    }

    // The new size follows from the symbol's length, which must therefore be the new one already.
    // No text is moved here: after growth the slots keep their old spacing until mlsym_resize
    // respaces them.
    void resize_block() {
        char* const old_start = block().data();
        if (!old_start || !owns_block()) return;
        set_block(static_cast<char*>(mal_realloc(old_start, block_size())));
        if (!traces_blocks()) return;
        trace_print("mlv realloc: (sym %p) %p [size %8zu] realloc of %p (%s) in %s\n", &symbol_, block().data(),
                    block_size(), old_start, name_for_traces(symbol_), debug_position_text().c_str());
    }

    void drop_block() {
        char* const start = block().data();
        // Cleared whoever owns the block, so the element becomes flat even where the memory is not
        // freed here.
        set_block(nullptr);
        if (!start || !owns_block()) return;
        if (traces_blocks()) {
            trace_print("mlv free: (sym %p) %p (%s) in %s\n", &symbol_, start, name_for_traces(symbol_),
                        debug_position_text().c_str());
        }
        mal_free(start);
    }

    // Leaves the block in place, so the element becomes flat only when drop_block follows.
    void keep_only(int language) {
        if (!is_flat()) std::ranges::copy(text(language), default_text().begin());
    }

    // One slot with a language of its own is enough to keep the block. Otherwise slot 0 supplies
    // the default text, which may be out of date because writes to the slots do not touch it. It
    // has to be copied before drop_block releases the slots.
    void collapse() {
        if (is_flat()) return;
        for (int language = 0; language < al_available_lang_count(); ++language) {
            if ((status(language) & kMlvLanguageMask) != kUndeterminedLanguage) return;
        }
        keep_only(0);
        drop_block();
    }

    /// Returns false when a NUL was written.
    bool put_slot(int language, std::string_view source, uint32_t source_flags, char source_status) {
        status(language) = source_status;
        return mir_copy_string(text(language), positions_in(width_), symbol_.flags, source, source_flags);
    }

private:
    template <class T>
    T load(size_t offset) const {
        // In a string of length 22 the second element starts at byte 22, where reading a pointer
        // directly would be misaligned.
        T loaded;
        std::memcpy(&loaded, header_ + offset, sizeof loaded);
        return loaded;
    }
    void set_block(char* start) { std::memcpy(header_, &start, sizeof start); }
    void set_version(uint32_t version) { std::memcpy(header_ + kVersionOffset, &version, sizeof version); }

    // Lower ids mark memory that must not be given to mal_realloc or mal_free.
    bool owns_block() const { return symbol_.malloc_id >= kInDefaultPool; }

    // The block gets the same kind of storage as the symbol's value, so that the two last equally
    // long. A pool's id is passed on as the owner, with 0 standing for the default pool.
    char* allocate_block() const {
        const int32_t owner = symbol_.malloc_id;
        if (owner == kOnStringStack) return current_cpu().strings.allocate(block_size()).data();
        if (owner == kNeverFreed) return static_cast<char*>(mal_allocater(block_size(), kMalPermanent, 0));
        return static_cast<char*>(mal_allocater_c(static_cast<int>(PoolColour::kMlvSymbols), block_size(),
                                                  kMalById | kMalHeader, owner == kInDefaultPool ? 0 : owner));
    }

    const mir_symbol& symbol_;
    char* header_;
    size_t width_;
};

// The length test keeps Element from reading a header that a short string has no room for. It also
// rules out a length of zero, with which the loop in for_each_element would not advance.
bool has_elements(const mir_symbol& symbol) {
    return mir_is_ml_symbol(symbol) && symbol.contents && symbol.length >= kMlHeaderSize;
}

/// Visits the elements that lie between two byte offsets of the value; none when the symbol is of another kind.
template <class Visitor>
void for_each_element(const mir_symbol& symbol, size_t from, size_t to, Visitor visit) {
    if (!has_elements(symbol)) return;
    to = std::min(to, storage_from(symbol).size());
    // A remainder shorter than an element is not visited: with a length of 22 and 50 bytes, the
    // visits are at 0 and 22.
    for (size_t offset = from; offset + symbol.length <= to; offset += symbol.length) visit(Element(symbol, offset));
}

template <class Visitor>
void for_each_element(const mir_symbol& symbol, size_t from, Visitor visit) {
    for_each_element(symbol, from, mir_symbol_size(symbol), visit);
}

std::string_view as_text(std::span<const char> bytes) {
    return {bytes.data(), bytes.size()};
}

/// The base of a view on a multi-language value that has not changed since the view was made.
std::optional<mir_symbol> fresh_base_of(const mir_symbol& view) {
    // For a stale view mlsym_check_view has already raised the fatal error, so callers simply
    // return when they get nothing.
    std::optional<mir_symbol> base = mir_base_symbol(view, LanguageCheck::kYes);
    if (!base || !has_elements(*base) || !mlsym_check_view(view, *base)) return std::nullopt;
    return base;
}

/// Keeps a view valid across the flattening of its base.
void move_to_default_text(mir_symbol& view, const mir_symbol& base) {
    // The view points into the base's current text, and keeps its distance from the start: a view
    // at byte 3 of a slot moves to byte 3 of the default text. This must happen while the base
    // still has its block, or the distance would be taken from the wrong text.
    view.contents = Element(base).default_text().data() + (view.contents - mir_symbol_data(base));
    // Matches the single raise that flattening gives the base, so this view passes the next check
    // while others made before it fail.
    ++view.basic_version;
}

// Both elements must have the same width. The header is never copied, as two elements would then
// share a block and both free it; the destination gets a block of its own and keeps its version.
void copy_element(Element destination, const Element& source) {
    if (source.is_flat()) {
        destination.drop_block();
        std::char_traits<char>::move(destination.default_text().data(), source.default_text().data(),
                                     source.default_text().size());
        return;
    }
    destination.need_block();
    std::memmove(destination.block().data(), source.block().data(), source.block_size());
    destination.collapse();
}

/// Between strings of different lengths or kinds, whose bytes cannot stand for each other.
void assign_elements(mir_symbol& destination, const mir_symbol& source, size_t size) {
    if (destination.length == 0 || source.length == 0) return;
    // Counts the elements that are whole on both sides: 40 bytes hold 1 element of length 22 and 4
    // of length 10, so 1 is assigned.
    const size_t count = std::min(std::min(size, storage_from(destination).size()) / destination.length,
                                  std::min(size, storage_from(source).size()) / source.length);
    mir_symbol to;
    mir_symbol from;
    for (size_t index = 0; index < count; ++index) {
        point_at_string(to, destination, index * destination.length);
        point_at_string(from, source, index * source.length);
        mir_assign_symbol(to, from);
    }
}

/// Moves each slot of a block from one width to another; the block is large enough for both.
void respace_slots(char* block, size_t old_width, size_t new_width, char fill) {
    const int count = al_available_lang_count();
    const size_t kept = std::min(old_width, new_width);
    for (int step = 0; step < count; ++step) {
        // Shrinking starts with the first slot and growing with the last, so that no slot lands on
        // one still to be moved. From width 2 to 4, slot 1 goes from byte 3 to bytes 5 to 9, over
        // the old place of slot 2 at 6 to 8.
        const size_t language = new_width < old_width ? step : count - 1 - step;
        const char* const from = block + language * (old_width + 1);
        char* const to = block + language * (new_width + 1);
        // Saved before the text moves: from width 2 to 4, the old status of slot 1 is at byte 5,
        // where its new text begins.
        const char status = from[old_width];
        std::memmove(to, from, kept);
        std::memset(to + kept, fill, new_width - kept);
        to[new_width] = status;
    }
}

}  // namespace

// Views and other symbols without elements give their contents, whatever the language. If there is
// a block, the language must be one of its slots.
char* mir_symbol_data_lang(const mir_symbol& symbol, int language) {
    return has_elements(symbol) ? Element(symbol).text(language).data() : symbol.contents;
}

std::span<char> mlsym_block(const mir_symbol& symbol) {
    return has_elements(symbol) ? Element(symbol).block() : std::span<char>();
}

uint32_t mlsym_version(const mir_symbol& symbol) {
    return has_elements(symbol) ? Element(symbol).version() : 0;
}

// A flat element, a symbol of another kind and a slot out of range all give the code of the
// undetermined language.
std::string mlsym_lang_name(const mir_symbol& symbol, int slot) {
    const bool has_slot = !mlsym_block(symbol).empty() && slot >= 0 && slot < al_available_lang_count();
    return std::string(
        al_lang_code(has_slot ? Element(symbol).status(slot) & kMlvLanguageMask : kUndeterminedLanguage));
}

void mlsym_init_headers(mir_symbol& symbol, size_t offset) {
    for_each_element(symbol, offset, [](Element element) { element.initialize(); });
}

std::span<char> mlsym_fill_block(mir_symbol& symbol) {
    if (has_elements(symbol)) Element(symbol).need_block();
    return mlsym_block(symbol);
}

void mlsym_collapse(mir_symbol& symbol) {
    if (has_elements(symbol)) Element(symbol).collapse();
}

// Takes nothing over from the slots, so even the current language's text is lost unless keep_only
// has saved it. Given a view, it flattens the base and moves the view along.
void mlsym_free(mir_symbol& symbol, size_t offset) {
    if (!symbol.has(sym::TSS_STRING) || !data_languages_active()) return;
    if (symbol.has(sym::EXPR)) {
        std::optional<mir_symbol> base = fresh_base_of(symbol);
        if (!base) return;
        move_to_default_text(symbol, *base);
        mlsym_free(*base, offset);
        return;
    }
    for_each_element(symbol, offset, [](Element element) {
        // Flat elements are raised too, so that views on them also become stale.
        element.raise_version();
        element.drop_block();
    });
    mir_clean_dirty(symbol);
}

void mlsym_free_values(mir_symbol& symbol) {
    // The blocks go first, because their addresses are in the storage that is freed next.
    for_each_element(symbol, 0, [](Element element) { element.drop_block(); });
    mal_free(symbol.contents);
    symbol.contents = nullptr;
    symbol.after = nullptr;
}

void flatten_after_write(mir_symbol& symbol) {
    if (symbol.has(sym::EXPR)) {
        std::optional<mir_symbol> base = fresh_base_of(symbol);
        if (!base) return;
        move_to_default_text(symbol, *base);
        flatten_after_write(*base);
        return;
    }
    // The write went into the current language's slot, which mlsym_free would discard, so that
    // text first replaces the default.
    for_each_element(symbol, 0, [](Element element) { element.keep_only(current_data_language()); });
    mlsym_free(symbol);
}

bool mlsym_check_view(const mir_symbol& view, const mir_symbol& base) {
    // With the base at version 3, a view of version 3 passes and one of version 2 does not. A base
    // without elements counts as version 0.
    if (mlsym_version(base) <= view.basic_version) return true;
    mir_fatal("EXPR symbol (%p, '%s') used after changing base symbol", &view, view.name);
    return false;
}

void mir_assign_ml_string(mir_symbol& destination, const mir_symbol& source) {
    // If either side lacks the languages, only the source's current text is assigned.
    if (!has_elements(destination) || mlsym_block(source).empty()) {
        mir_put_string_in_symbol(destination, as_text(mir_symbol_text(source)), source.flags);
        return;
    }
    Element to(destination);
    const Element from(source);
    to.need_block();
    for (int language = 0; language < al_available_lang_count(); ++language) {
        // Behind a written NUL the slot may still hold older text. The flag records this for
        // mir_clean_dirty, which runs once all slots are written.
        if (!to.put_slot(language, as_text(from.text(language)), source.flags, from.status(language))) {
            destination.flags |= sym::DIRTY_SYM;
        }
    }
    // Older views may point into the default text, which is no longer the current one if
    // need_block has just made a block.
    to.raise_version();
    mir_clean_dirty(destination);
}

void mir_copy_ml_symbol(mir_symbol& destination, const mir_symbol& source, size_t size) {
    const bool to_languages = has_elements(destination);
    if (to_languages != has_elements(source) || (to_languages && destination.length != source.length)) {
        assign_elements(destination, source, size);
        return;
    }
    size = std::min({size, storage_from(destination).size(), storage_from(source).size()});
    if (!to_languages) {
        std::char_traits<char>::move(destination.contents, source.contents, size);
        return;
    }
    const size_t count = size / source.length;
    // When the source lies lower in memory, the last element is copied first, so that overlapping
    // elements are read before they are overwritten.
    const bool backwards = source.contents < destination.contents;
    for (size_t step = 0; step < count; ++step) {
        const size_t offset = (backwards ? count - 1 - step : step) * source.length;
        copy_element(Element(destination, offset), Element(source, offset));
    }
}

std::string mlsym_to_buffer(const mir_symbol& symbol) {
    if (!has_elements(symbol)) return std::string(as_text(symbol_bytes(symbol)));
    std::string flat;
    // Flat elements are written out as full blocks too, so the buffer needs no lengths: 2 elements
    // of width 10 in 3 languages give 66 bytes.
    for_each_element(symbol, 0, [&](const Element& element) {
        flat.resize(flat.size() + element.block_size());
        element.copy_slots_to(std::span(flat).last(element.block_size()));
    });
    return flat;
}

void mlsym_from_buffer(mir_symbol& symbol, std::string_view flat) {
    if (!has_elements(symbol)) {
        const std::span<char> bytes = symbol_bytes(symbol);
        flat.copy(bytes.data(), bytes.size());
        return;
    }
    for_each_element(symbol, 0, [&](Element element) {
        // Elements are equally large, so once the rest is too short, this element and those after
        // it keep their values.
        if (flat.size() < element.block_size()) return;
        element.need_block();
        flat.remove_prefix(flat.copy(element.block().data(), element.block_size()));
        // An element that was flat when it was saved comes back with slots that all fall back, and
        // becomes flat again here.
        element.collapse();
    });
}

bool mlsym_fill_from_mlvbuf(mir_symbol& symbol, std::string_view slots, size_t width) {
    // A slot that the buffer is too short for has no text of its own.
    const auto slot = [&](int language) {
        const size_t start = language * (width + 1);
        // The status byte must be inside the buffer as well. With a width of 10 and 22 bytes, slot
        // 1 ends at byte 21 and is used, while slot 2 would end at 32 and comes out empty.
        return start + width < slots.size() ? slots.substr(start, width + 1) : std::string_view();
    };
    const auto status = [&](int language) { return slot(language).empty() ? kFallsBack : slot(language).back(); };
    if (!has_elements(symbol)) {
        put_sval(symbol, slot(current_data_language()).substr(0, width));
        return true;
    }
    // The check runs only while symbols are being debugged, and before anything is written, so a
    // failure leaves the value as it was.
    if (const int error = debug_on(dbg::kSymbols) ? mlv_check_loose(slots, width, al_available_lang_count()) : 0) {
        mir_fatal("mlsym_fill_from_mlvbuf(): sym %p %o '%s' error %d %s", &symbol, symbol.flags, symbol.name, error,
                  mlv_error_text(error));
        return false;
    }
    Element element(symbol);
    element.need_block();
    element.raise_version();
    for (int language = 0; language < al_available_lang_count(); ++language) {
        element.put_slot(language, slot(language).substr(0, width), sym::TSS_STRING, status(language));
    }
    element.collapse();
    // The results of put_slot were not used, so older text may still stand behind a NUL; this
    // clears it.
    if (!symbol.has(sym::FIXED)) mir_symbol_pad_strings(symbol);
    return true;
}

void mlsym_fill(mir_symbol& symbol, char fill, size_t offset) {
    if (has_elements(symbol)) {
        // Fills the texts alone, because a fill across the whole value would destroy the block
        // addresses in the headers. The blocks are then dropped, which puts the filled default
        // texts into use.
        for_each_element(symbol, offset, [&](Element element) { std::ranges::fill(element.default_text(), fill); });
        mlsym_free(symbol, offset);
    } else if (const std::span<char> bytes = symbol_bytes(symbol); offset < bytes.size()) {
        std::memset(bytes.data() + offset, fill, bytes.size() - offset);
    }
}

// The symbol already has its new length, while its storage and block still have the old size. From
// length 22 to 18 the slots narrow from 10 to 6, and their statuses move forward before the end of
// the block is cut off.
void mlsym_shrink_slots(mir_symbol& symbol, uint32_t old_length) {
    char* const block = mlsym_block(symbol).data();
    if (!block || symbol.length >= old_length) return;
    respace_slots(block, old_length - kMlHeaderSize, mir_symbol_length(symbol), '\0');
}

void mlsym_realloc(mir_symbol& symbol, size_t size) {
    for_each_element(symbol, 0, size, [](Element element) { element.resize_block(); });
}

void mlsym_resize(mir_symbol& symbol, uint32_t old_length) {
    if (!symbol.contents || symbol.length <= old_length) return;
    const char fill = symbol.has(sym::FIXED) ? ' ' : '\0';
    // Keeps the fill below off the header: with an old length of 5 it starts at byte 12.
    if (has_elements(symbol)) old_length = std::max(old_length, kMlHeaderSize);
    if (char* const block = mlsym_block(symbol).data()) {
        // Writes up to the block's new size, so mlsym_realloc must have enlarged it before.
        respace_slots(block, old_length - kMlHeaderSize, mir_symbol_length(symbol), fill);
    }
    // The default text ends the element, so growing from 22 to 27 fills bytes 22 to 26.
    std::memset(symbol.contents + old_length, fill, symbol.length - old_length);
}

// With a block, only the slots are padded; the default text is out of use until keep_only
// overwrites it.
void mir_symbol_pad_strings(mir_symbol& symbol) {
    if (mlsym_block(symbol).empty()) {
        mir_pad_string(mir_symbol_text(symbol));
        return;
    }
    for (int language = 0; language < al_available_lang_count(); ++language)
        mir_pad_string(Element(symbol).text(language));
}

}  // namespace tarv
