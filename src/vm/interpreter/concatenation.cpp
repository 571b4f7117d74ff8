#include "vm/interpreter/concatenation.h"

#include "text/width.h"
#include "util/strings.h"
#include "vm/fatal.h"
#include "vm/interpreter/operands.h"
#include "vm/messages.h"
#include "vm/settings.h"
#include "vm/values/access.h"
#include "vm/values/assignment.h"
#include "vm/values/multi_language.h"
#include "vm/values/string_copy.h"

namespace tarv {
namespace {

constexpr int32_t kLeastListCapacity = 16384;

size_t header_size(uint32_t multibyte_flag) {
    return multibyte_flag ? ml_length(0) : 0;
}

void become_result(mir_symbol& result, std::span<char> bytes, uint32_t multibyte_flag) {
    result.become_string(bytes, kOnStringStack, multibyte_flag);
    if (multibyte_flag) mlsym_init_headers(result);
}

/// What lies below the frame's mark is the caller's, although a built-in may have returned it as its own.
void release_if_last(mir_interp_state& cpu, int32_t entry) {
    const mir_symbol& symbol = cpu.stack.symbol(entry);
    if (!cpu.stack.is_temporary(entry) || (symbol.flags & (sym::STRING | sym::EXPR | sym::POINTER)) != sym::STRING)
        return;
    cpu.strings.release_if_last(symbol.contents, symbol.length, cpu.frames.back().mark);
}

void move_text(char* destination, std::string_view text) {
    if (destination != text.data()) std::char_traits<char>::move(destination, text.data(), text.size());
}

void store_list(mir_symbol& destination, std::string_view text) {
    if (!require_storage(destination, "CAT_N")) return;
    if (!destination.has(sym::STRING)) {
        mir_fatal("%s", mr_text(MR_TYPEMIS));
        return;
    }
    const std::span<char> field = mir_symbol_text(destination);
    const size_t written = text.copy(field.data(), field.size());
    mir_fill_after(destination, written);
    mlsym_propagate_write(destination);
}

}  // namespace

void concatenate(mir_interp_state& cpu, const mir_symbol& a, const mir_symbol& b, int popped) {
    const std::string_view first = get_text(a);
    const std::string_view second = get_text(b);
    const uint32_t multibyte = (a.flags | b.flags) & sym::TSS_STRING;
    const size_t header = header_size(multibyte);
    const size_t size = header + first.size() + second.size();
    if (size >= INT32_MAX) mir_fatal("Out of memory");
    if (cpu.is_interrupted()) return;

    for (; popped > 0; --popped) {
        release_if_last(cpu, cpu.stack.top());
        cpu.stack.pop();
    }
    // Either text may lie in the room that was just released, the second behind the first.
    char* const text = cpu.strings.reserve(size + 1) + header;
    move_text(text + first.size(), second);
    move_text(text, first);
    become_result(cpu.stack.push_temporary(), cpu.strings.allocate(size), multibyte);
}

void append_to(mir_symbol& target, const mir_symbol& addition) {
    const std::string_view field = get_sval(target);
    const std::string_view present = up_to_nul(field);
    if (present.size() == field.size() || !target.has(sym::STRING)) return;

    const std::span<char> room = mir_symbol_text(target).subspan(present.size());
    const bool multibyte = target.has(sym::TSS_STRING);
    const int64_t positions =
        multibyte ? static_cast<int64_t>(positions_in(field.size())) - TSSmbs_width(present) : std::ssize(room);
    if (positions <= 0) return;
    if (!mir_copy_string(room, positions, target.flags, get_sval(addition), multibyte ? addition.flags : 0)) {
        target.flags |= sym::DIRTY_SYM;
    }
    mlsym_propagate_write(target);
}

void concatenate_list(mir_interp_state& cpu, const object::Concatenation& list) {
    const int32_t taken = list.stack_count >= 2 ? list.stack_count : 0;
    cpu.stack.set_top(cpu.stack.top() - taken);
    const bool to_temporary = list.destination.kind == object::ValueKind::kStack;
    mir_symbol constant_destination;
    mir_symbol* const destination =
        to_temporary ? nullptr : &operand_symbol(cpu, list.destination, constant_destination);

    // Gathered apart, since the destination may be any of the sources.
    const size_t capacity =
        destination ? mir_symbol_length(*destination) : std::max(settings().vekta_xml_tmpstr_size, kLeastListCapacity);
    std::string text;
    uint32_t multibyte = 0;
    for (mir_symbol constant; const object::TypedValue operand : list.sources) {
        const mir_symbol& source = operand_symbol(cpu, operand, constant);
        text += get_text(source).substr(0, capacity - text.size());
        multibyte |= source.flags & sym::TSS_STRING;
        if (cpu.is_interrupted()) return;
    }
    cpu.stack.set_top(cpu.stack.top() - taken);

    if (destination) {
        store_list(*destination, text);
        cpu.drop_temporaries();
        return;
    }
    // This result's length counts its NUL.
    text.insert(0, header_size(multibyte), '\0').push_back('\0');
    become_result(cpu.stack.push_temporary(), cpu.strings.push(text), multibyte);
}

}  // namespace tarv
