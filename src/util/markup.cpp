/*
 * Swaps <, >, & and the double quote for entities and passes other bytes on; an apostrophe stays
 * as it is, so attributes need double quotes.
 */
#include "util/markup.h"

namespace tarv {

std::string html_escaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '<': escaped.append("&lt;"); break;
            case '>': escaped.append("&gt;"); break;
            case '&': escaped.append("&amp;"); break;
            case '"': escaped.append("&quot;"); break;
            default: escaped.push_back(c);
        }
    }
    return escaped;
}

}  // namespace tarv
