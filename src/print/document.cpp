#include "print/document.h"

#include <cstring>
#include <fstream>
#include <limits>

#include "env/files/local_files.h"
#include "print/sequences.h"
#include "print/tss_cstring_w.h"
#include "text/cirvant.h"
#include "text/locale.h"
#include "text/locale_table.h"

namespace tarv::print {

namespace {

constexpr uint8_t kOptionHeaderMark = '@';
constexpr std::string_view kPostScriptMark = "%!PS-Adobe";
constexpr std::u16string_view kIncompleteHeader = u"Incomplete multibyte string in option header detected";

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/// A number by atoi's rules, held within 32 bits.
int32_t read_number(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && is_blank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{std::numeric_limits<int32_t>::max()} + 1);
    value = negative ? -value : value;
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

std::u16string wide_from_tss(std::string_view value) {
    TssCStringW text;
    text.AssignTss(value);
    return text.text();
}

void apply_option(std::string_view word, std::string_view value, DocumentOptions& options) {
    switch (word[1]) {
        case 'p': options.printer_name = wide_from_tss(value); break;
        case 'B': options.device_name = wide_from_tss(value); break;
        case 'r': options.title = wide_from_tss(value); break;
        case 'c': {
            const int32_t font = read_number(value);
            options.start_font = font >= 0 && font < kFontCount ? font : 1;
            break;
        }
        case 'm': options.left_margin = read_number(value); break;
        case 'l': options.lines_per_page = read_number(value); break;
        case 'W': {
            const int32_t font = read_number(word.substr(2));
            if (font >= 1 && font < kFontCount && word.size() > 2) options.chars_per_line[font] = read_number(value);
            break;
        }
        case 'f':
            options.from_page = read_number(value);
            options.all_pages = false;
            break;
        case 't':
            options.to_page = read_number(value);
            options.all_pages = false;
            break;
        case 'a': options.requested_copies = std::max(read_number(value), 1); break;
        case 'k':
            if (value[0] == '0')
                options.collate = 0;
            else if (value[0] == '1')
                options.collate = 1;
            else if (value[0] == 'P')
                options.collate = 2;
            break;
        case 'd':
            if (value[0] == 'L' || value[0] == 'l')
                options.orientation = kOrientationLandscape;
            else if (value[0] == 'P' || value[0] == 'p')
                options.orientation = kOrientationPortrait;
            break;
        case 'b': {
            const int32_t bin = read_number(value);
            options.bin = bin >= 0 && bin < kBinCount ? bin : 0;
            break;
        }
        case 's': options.paper_size = std::max(read_number(value), 0); break;
        case 'L': options.code_set = value; break;
        default: break;
    }
}

/// The -L value as the text support knows it.
std::string resolve_code_set(const std::string& value) {
    constexpr std::string_view kWindowsSuffix = "_WIN32";
    if (value.size() > 6 && value.ends_with(kWindowsSuffix)) {
        const tss_locale* found = TSSfind_locale(value);
        return found != nullptr ? found->name : value;
    }
    const tss_locale* found = TSSfind_locale(value);
    if (found == nullptr) return ansi_code_set();
    TSSclear_default_flag();
    std::string formed = std::string(found->name) + std::string(kWindowsSuffix);
    const tss_locale* windows = TSSfind_locale(formed);
    return windows != nullptr ? windows->name : formed;
}

}  // namespace

std::string ansi_code_set() {
    const char* name = TssGetCurrentConverterName();
    if (name != nullptr && std::strncmp(name, "CP", 2) == 0 && name[2] >= '0' && name[2] <= '9') return name;
    return "CP1252";
}

void read_option_words(std::string_view header, DocumentOptions& options) {
    size_t at = 0;
    while (true) {
        while (at < header.size() && is_blank(header[at])) ++at;
        if (at >= header.size()) return;
        size_t end = at;
        while (end < header.size() && !is_blank(header[end])) ++end;
        if (end >= header.size()) return;  // a last word without a blank after it changes nothing
        const std::string_view word = header.substr(at, end - at);
        at = end;
        if (word[0] != '-') continue;
        while (at < header.size() && is_blank(header[at])) ++at;
        if (at >= header.size()) return;
        if (header[at] == '-') {
            if (word.size() > 1 && word[1] == 'M') options.right_to_left = true;
            continue;
        }
        std::string_view value;
        if (header[at] == '"') {
            size_t close = at + 1;
            while (close < header.size() && header[close] != '"')
                close += static_cast<uint8_t>(header[close]) == kTssLead ? 4 : 1;
            close = std::min(close, header.size());
            value = header.substr(at + 1, close - at - 1);
            at = std::min(close + 1, header.size());
        } else {
            size_t stop = at;
            while (stop < header.size() && !is_blank(header[stop])) ++stop;
            value = header.substr(at, stop - at);
            at = stop;
        }
        if (word.size() > 1 && !value.empty()) apply_option(word, value, options);
    }
}

CPrenvoDoc::CPrenvoDoc() {
    options.code_set = ansi_code_set();
}

LoadError CPrenvoDoc::OnOpenDocument(const std::string& path) {
    DeleteContents();
    const auto status = al_stat(path);
    if (status && static_cast<uint64_t>(status->size) > std::numeric_limits<uint32_t>::max())
        return LoadError::kTooLarge;
    std::ifstream file(path, std::ios::binary);
    if (!file) return LoadError::kCannotRead;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return LoadError::kCannotRead;
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) return LoadError::kTooLarge;
    Load(bytes);
    opened_file = path;
    return LoadError::kNone;
}

void CPrenvoDoc::Load(std::span<const uint8_t> bytes) {
    options = DocumentOptions{};
    copies = -1;
    driver_copies = 0;
    postscript = false;
    view_paging = 0;
    raw_.assign(bytes.begin(), bytes.end());
    raw_.push_back(0);
    body_ = {raw_.data(), raw_length()};
    split_header();
    if (options.code_set.empty()) options.code_set = ansi_code_set();
    body_ = body_.first(sound_body_length(body_));
    postscript = body_.size() >= kPostScriptMark.size() &&
                 std::memcmp(body_.data(), kPostScriptMark.data(), kPostScriptMark.size()) == 0;
    pages = BuildPages(body_, options);
    empty = pages.empty();
}

void CPrenvoDoc::split_header() {
    const size_t length = raw_length();
    if (length < 2 || raw_[0] != kEsc || raw_[1] != kOptionHeaderMark) return;
    size_t at = 2;
    size_t body_start = length;
    size_t header_end = length;
    bool damaged = false;
    while (at < length) {
        const uint8_t byte = raw_[at];
        if (byte == 0) {
            header_end = body_start = at;
            break;
        }
        if (byte == kLineFeed) {
            header_end = body_start = at + 1;
            break;
        }
        if (byte == kTssLead) {
            if (at + 3 < length && raw_[at + 1] != 0 && raw_[at + 2] != 0 && raw_[at + 3] != 0) {
                at += 4;
                continue;
            }
            MessageSink silent;
            (messages != nullptr ? *messages : silent)
                .report({u"TSS fatal error: %1", "TSS fatal error: %s"}, BoxKind::kError, kIncompleteHeader);
            header_end = at;
            body_start = length;
            damaged = true;
            break;
        }
        if (byte < 0x20) {
            header_end = body_start = at;
            if (byte == kEsc && at + 1 < length && raw_[at + 1] == kOptionHeaderMark) body_start = at + 2;
            break;
        }
        ++at;
    }
    if (at >= length) header_end = body_start = length;
    const std::string header(reinterpret_cast<const char*>(raw_.data() + 2), header_end - 2);
    read_option_words(header, options);
    if (!options.code_set.empty()) options.code_set = resolve_code_set(options.code_set);
    body_ =
        damaged ? std::span<const uint8_t>() : std::span<const uint8_t>(raw_.data() + body_start, length - body_start);
}

bool CPrenvoDoc::Save(const std::string& path) const {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(reinterpret_cast<const char*>(raw_.data()), static_cast<std::streamsize>(raw_length()));
    file.close();
    return !file.fail();
}

void CPrenvoDoc::DeleteContents() {
    raw_.clear();
    body_ = {};
    pages.clear();
    empty = true;
    options.title.clear();
    if (remove_file && !opened_file.empty()) {
        al_remove(opened_file);
        remove_file = false;
    }
}

size_t sound_body_length(std::span<const uint8_t> body) {
    for (size_t at = 0; at < body.size();) {
        if (body[at] == kEsc) {
            const size_t length = escape_length(body, at);
            if (length == 0) return at;
            at += length;
        } else if (body[at] == kTssLead) {
            at += lead_length(body, at);
        } else {
            ++at;
        }
    }
    return body.size();
}

std::vector<CQzwPage> BuildPages(std::span<const uint8_t> body, const DocumentOptions& options) {
    std::vector<CQzwPage> pages;
    int32_t font = options.start_font, bin = options.bin, orientation = kOrientationUnset;
    int32_t colour = 0, attributes = 0;
    bool new_page_due = true, new_line_due = false, page_empty = true;
    int32_t lines_on_page = 0;
    size_t line_start = 0;

    auto close_line = [&](size_t end) {
        if (!pages.empty() && !pages.back().lines.empty()) {
            CQzwLine& line = pages.back().lines.back();
            line.text = body.subspan(line_start, end - line_start);
        }
    };
    auto start_line = [&](size_t at) {
        line_start = at;
        pages.back().lines.push_back(
            {.text = body.subspan(at, 0), .colour = colour, .attributes = attributes, .font = font});
        ++lines_on_page;
    };
    auto set_orientation = [&](int32_t value) {
        orientation = value;
        if (page_empty) pages.back().orientation = value;
    };

    for (size_t at = 0; at < body.size();) {
        if (new_page_due) {
            pages.push_back({.orientation = orientation, .bin = bin});
            page_empty = true;
            lines_on_page = 0;
            start_line(at);
            new_page_due = new_line_due = false;
        } else if (new_line_due) {
            start_line(at);
            new_line_due = false;
        }
        const uint8_t byte = body[at];
        size_t length = 1;
        if (byte == kTssLead) {
            length = lead_length(body, at);
            page_empty = false;
        } else if ((byte >= 0x20 && byte <= 0x7E) || byte >= 0x9C || (byte >= kFirstBoxByte && byte <= kLastBoxByte)) {
            page_empty = false;
        } else if (byte >= kFirstAttributeByte && byte <= kLastAttributeByte) {
            attributes = byte - kFirstAttributeByte;
        } else if (byte == kEsc) {
            length = escape_length(body, at);
            if (length == 0) break;  // a damaged sequence ends the body
            const uint8_t command = body[at + 1];
            if (command == kEscFont) {
                if (const int32_t selected = body[at + 2] - kArgumentBias; selected >= 0 && selected < kFontCount)
                    font = selected;
            } else if (const int32_t old_font = old_font_of_command(command); old_font >= 0) {
                font = old_font;
            } else if (command == kEscLandscape) {
                set_orientation(kOrientationLandscape);
            } else if (command == kEscPortrait) {
                set_orientation(kOrientationPortrait);
            } else if (command == kEscBinOrOrientation) {
                const uint8_t argument = body[at + 2];
                if (argument >= 0x20 && argument <= 0x24) {
                    bin = argument - 0x20;
                    if (page_empty) pages.back().bin = bin;
                } else if (argument == '%') {
                    set_orientation(kOrientationLandscape);
                } else if (argument == '&') {
                    set_orientation(kOrientationPortrait);
                }
            } else if (command >= kEscFirstColour && command <= kEscLastColour) {
                colour = command - kEscFirstColour;
            } else if (command >= kEscBarcode && command <= kEscBarcodeLong) {
                page_empty = false;
            }
        } else if (byte == kLineFeed) {
            close_line(at + 1);
            if (options.lines_per_page >= 1 && lines_on_page >= options.lines_per_page)
                new_page_due = true;
            else
                new_line_due = true;
        } else if (byte == kFormFeed) {
            close_line(at + 1);
            new_page_due = true;
        }
        at += std::max<size_t>(length, 1);
        if (at >= body.size() && !new_page_due && !new_line_due) close_line(body.size());
    }
    if (!pages.empty() && page_empty) pages.pop_back();
    return pages;
}

}  // namespace tarv::print
