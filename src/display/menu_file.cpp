#include <string>

#include "display/codec.h"
#include "display/diagnostics.h"
#include "display/menus.h"
#include "env/files/directories.h"
#include "env/streams/stream.h"
#include "env/users/user_record.h"
#include "text/encoding.h"
#include "util/escapes.h"
#include "vm/process/process.h"
#include "vm/user_messages.h"

namespace tarv {
namespace {

/// A line goes on as the next one beyond this.
constexpr size_t kLongestLine = 254;
constexpr size_t kLongestFileName = 255;
constexpr std::string_view kKeywordEnd = " \t\n";
constexpr std::string_view kBlanks = " \t\n";

bool holds(std::string_view set, char c) {
    return set.find(c) != std::string_view::npos;
}

/// A to Z and the Latin-1 capitals.
char lower_latin1(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xDE && byte != 0xD7))
        return static_cast<char>(byte + 0x20);
    return c;
}

/// The decimal number of the leading sign and digits, 0 when there are none.
int32_t leading_number(std::string_view text) {
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > INT32_MAX) value = INT32_MAX;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace

std::string ds_first_character(std::string_view text) {
    const bool multibyte = !text.empty() && static_cast<unsigned char>(text[0]) == kTssLeadByte;
    return std::string(text.substr(0, multibyte ? kTssMultibyteSize : 1));
}

DsTextPosition ds_skip_chars(std::string_view text, DsTextPosition position, std::string_view blanks,
                             std::string_view stops) {
    if (!position) return std::nullopt;
    for (size_t at = *position; at < text.size(); ++at) {
        if (!holds(blanks, text[at]) || holds(stops, text[at])) return at;
    }
    return std::nullopt;
}

DsTextPosition ds_copy_token(std::string_view text, DsTextPosition position, std::string& token,
                             std::string_view blanks, std::string_view stops, size_t width) {
    token.clear();
    if (!position || *position >= text.size() || holds(stops, text[*position])) return std::nullopt;
    size_t at = *position;
    while (at < text.size() && !holds(blanks, text[at]) && !holds(stops, text[at])) ++at;
    token = text.substr(*position, std::min(at - *position, width));
    return at;
}

DsTextPosition ds_next_token(std::string_view text, DsTextPosition position, std::string& token,
                             std::string_view blanks, std::string_view stops, size_t width) {
    token.clear();
    const DsTextPosition start = ds_skip_chars(text, position, blanks, stops);
    if (!start || holds(stops, text[*start])) return std::nullopt;
    DsTextPosition after = ds_copy_token(text, start, token, blanks, stops, width);
    if (stops.empty() || !after) return after;
    size_t at = *after;
    while (at < text.size() && holds(blanks, text[at]) && !holds(stops, text[at])) ++at;
    if (at < text.size() && holds(stops, text[at])) ++at;
    return at < text.size() ? DsTextPosition(at) : std::nullopt;
}

void ds_trim_chars(std::string& text, std::string_view set) {
    const size_t last = text.find_last_not_of(set);
    text.erase(last == std::string::npos ? 0 : last + 1);
}

DsTextPosition ds_after_dash(std::string_view text) {
    const size_t dash = text.find('-');
    return dash == std::string_view::npos ? std::nullopt : DsTextPosition(dash + 1);
}

DsMenuLine ds_split_menu_line(std::string_view line) {
    DsMenuLine fields;
    DsTextPosition at = ds_next_token(line, 0, fields.keyword, kKeywordEnd, "", kDsMenuFieldWidth);
    for (char& c : fields.keyword) c = lower_latin1(c);
    // The label may hold spaces: only a tab or a comma ends it.
    at = ds_skip_chars(line, at, " \t", ",");
    std::string label;
    at = ds_next_token(line, at, label, "\t", ",", kDsMenuLabelWidth);
    fields.label = al_unescape(label);
    if (fields.label.size() > kDsMenuLabelWidth) fields.label.resize(kDsMenuLabelWidth);
    std::string number;
    at = ds_next_token(line, at, number, kBlanks, ",", kDsMenuFieldWidth);
    fields.item = leading_number(number);
    std::string mnemonic;
    if (at) ds_next_token(line, at, mnemonic, kBlanks, "", kDsMenuFieldWidth);
    fields.mnemonic = mnemonic.empty() ? ds_first_character(fields.label) : ds_first_character(mnemonic);
    return fields;
}

int32_t load_menu_file(int32_t pid, int32_t parent, std::string_view name) {
    const std::string path = "lib/" + std::string(name) + user_record().language;
    const StreamPtr stream = al_qrv_path_list(path);
    if (!stream) {
        std::string tried = sopen_last_name();
        if (tried.size() > kLongestFileName) tried.resize(kLongestFileName);
        ds_send_message(pid, MessageKind::kError, format_tss_message(ds_text(DS_OPENFAILED), tried.c_str()));
        return 0;
    }
    ds_process_menus& menus = current_process()->extension<ds_process_menus>();
    int32_t bar_menu = 0;
    int32_t pulldown = 0;
    int32_t last_cascade = 0;
    int32_t last_item = 0;
    bool menu_seen = false;
    std::string line;
    while (sgets_crlf(line, *stream, kLongestLine)) {
        if (line.empty() || line[0] == '#') continue;
        const DsMenuLine fields = ds_split_menu_line(line);
        if (!menu_seen) {
            if (fields.keyword != "menu") continue;
            bar_menu = ds_create_menu(pid, parent, kDsBarMenu);
            menu_seen = true;
        } else if (fields.keyword == "popup") {
            pulldown = ds_create_menu(pid, menus.bar_menu ? menus.bar_menu : menus.current_menu, kDsPulldownMenu);
            ds_create_cascade_button(pid, bar_menu, fields.item, last_cascade, fields.label, pulldown, fields.mnemonic,
                                     0);
            last_cascade = fields.item;
            last_item = 0;
        } else if (fields.keyword == "menuitem") {
            ds_create_menu_button(pid, pulldown, fields.item, last_item, fields.label, fields.mnemonic, 0);
            last_item = fields.item;
        }
    }
    DsFlush();
    return bar_menu;
}

}  // namespace tarv
