#include "vm/fast/texts.h"

#include <algorithm>

#include "util/strings.h"
#include "vm/values/assignment.h"
#include "vm/values/string_copy.h"

namespace tarv::fast {
namespace {

void end_text(mir_symbol& string, size_t size) {
    if (size == string.length || string.has(sym::NOT_FIXED)) return;
    if (string.has(sym::FIXED)) return mir_fill_after(string, size);
    string.contents[size] = '\0';
    string.flags |= sym::DIRTY_SYM;
}

size_t text_size(std::string_view field, size_t room) {
    return field.size() == 1 && room > 0 ? field.front() != '\0' : up_to_nul(field.substr(0, room)).size();
}

bool overlap(std::string_view a, std::string_view b) {
    const std::less<const char*> before;
    return before(a.data(), b.data() + b.size()) && before(b.data(), a.data() + a.size());
}

size_t copy_pieces(char* destination, size_t room, Pieces pieces) {
    size_t written = 0;
    for (const std::string_view* const piece : pieces) {
        const size_t size = text_size(*piece, room - written);
        std::char_traits<char>::move(destination + written, piece->data(), size);
        written += size;
    }
    return written;
}

}  // namespace

void assign_text(mir_symbol& destination, std::string_view field) {
    const size_t size = text_size(field, destination.length);
    std::char_traits<char>::move(destination.contents, field.data(), size);
    end_text(destination, size);
}

bool cleaning_changes(const mir_symbol& string, Pieces views) {
    const std::string_view field(string.contents, string.length);
    const std::string_view stale = field.substr(up_to_nul(field).size());
    return std::ranges::any_of(views, [&](const std::string_view* view) { return overlap(up_to_nul(*view), stale); });
}

void assign_joined(mir_symbol& destination, Pieces pieces, Rest rest, StringStack& scratch) {
    size_t size = 0;
    if (pieces.front()->data() == destination.contents) {
        size = text_size(*pieces.front(), destination.length);
        pieces = pieces.subspan(1);
    }
    char* const end = destination.contents + size;
    const size_t room = destination.length - size;

    const auto is_overwritten = [&](const std::string_view* piece) { return overlap(*piece, {end, room}); };
    if (pieces.size() > 1 && std::ranges::any_of(pieces.subspan(1), is_overwritten)) {
        char* const gathered = scratch.reserve(room);
        const size_t added = copy_pieces(gathered, room, pieces);
        std::char_traits<char>::move(end, gathered, added);
        size += added;
    } else {
        size += copy_pieces(end, room, pieces);
    }
    rest == Rest::kFilled ? mir_fill_after(destination, size) : end_text(destination, size);
}

}  // namespace tarv::fast
