/*
 * Reads a report script, splits it at its labels and stores the text under each label as a section
 * for the generator. parse_script loads the text into script_ and pulls tokens from script_token,
 * which advances position_ and script_line_ and overwrites the colon of each label it returns.
 * section_kind decides what a label means; a layout or field label only selects the owner of the
 * sections that follow, so it has to come before them. A body is cut out when the next label or
 * the end of the script is reached, while "functions" takes the remainder at once.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "env/streams/stream.h"
#include "programs/ravlen/generator.h"
#include "util/strings.h"

namespace tarv::ravlen {
namespace {

// The named values lie above the range of a char, so script_token can return ',' and ':' as their
// own codes without a clash. parse_script tests kPage to kSkip as one range, so these four have to
// stay adjacent.
enum Token { kEnd = 0, kLabel = 313, kPage = 314, kToPage = 315, kSkipTo = 316, kSkip = 317, kWord = 319 };

enum SectionKind {
    kNotExpected = 0,
    kLayoutLabel = 300,
    kDeclaration = 301,
    kBeforeProgram = 302,
    kAfterProgram = 303,
    kFunctions = 304,
    kBeforeLayout = 305,
    kAfterLayout = 306,
    kAfterReceive = 310,
    kBeforePrint = 320,
    kFieldLabel = 321,
};

bool is_word_start(char c) {
    return is_letter(c);
}

bool is_word_char(char c) {
    return is_letter(c) || is_digit(c) || c == '.' || c == '_';
}

int section_kind(std::string_view label) {
    if (label == "declaration") return kDeclaration;
    if (label == "functions") return kFunctions;
    if (label == "before.layout") return kBeforeLayout;
    if (label == "after.layout") return kAfterLayout;
    if (label == "before.program") return kBeforeProgram;
    if (label == "after.program") return kAfterProgram;
    if (label == "before.print") return kBeforePrint;
    if (label == "after.receive.data") return kAfterReceive;
    // The last part must be digits with a nonzero one among them: "detail.1" and "detail.01" are
    // layout labels, "detail.0" is not. rfind takes the last point, so for "before.customer.2" the
    // name tested is "before.customer".
    const size_t point = label.rfind('.');
    if (point != std::string_view::npos) {
        const std::string_view number = label.substr(point + 1);
        // Any number of digits, as long as one of them is not 0.
        const bool numbered = !number.empty() && std::ranges::all_of(number, is_digit) &&
                              number.find_first_not_of('0') != std::string_view::npos;
        if (numbered) {
            const std::string_view name = label.substr(0, point);
            const bool layout = name.starts_with("before") || name.starts_with("after") || name == "detail" ||
                                name == "header" || name == "footer";
            return layout ? kLayoutLabel : kNotExpected;
        }
    }
    if (label.starts_with("field")) return kFieldLabel;
    return kNotExpected;
}

/// Skips to the end of a line of a string or comment; a "^" at the start of the next line continues it.
bool continues(const std::string& text, size_t& at, int& line) {
    // The line is counted here because the newline branch of script_token does not get to see a
    // newline that is stepped over this way.
    if (at + 1 < text.size() && text[at] == '\n' && text[at + 1] == '^') {
        at += 2;
        ++line;
        return true;
    }
    return false;
}

}  // namespace

// Moves position_ just behind the next token and returns its kind. `word` holds the lower-case
// text for words and labels and has no meaning for the other tokens. Strings, comments and other
// symbols are passed over without being returned.
int Generator::script_token(std::string& word) {
    const std::string& text = script_;
    // One pass per token; a skipped "default:" goes round again.
    for (;;) {
        for (;;) {
            if (position_ >= text.size()) return kEnd;
            const char c = text[position_];
            if (c == '\r' || c == ' ' || c == '\t') {
                ++position_;
            } else if (c == '\n') {
                ++position_;
                ++script_line_;
                // A label has to be the first token on its line, so the count restarts here. A
                // string or symbol ahead of the word rules a label out.
                tokens_on_line_ = 0;
            } else if (c == '"' || c == '|') {
                ++position_;
                for (;;) {
                    // A comment may contain quotes and runs to the line end. A string without a
                    // closing quote stops there too, unless "^" continues it; the newline is left
                    // for the branch above.
                    while (position_ < text.size() && text[position_] != '\n' && (c == '|' || text[position_] != '"')) {
                        ++position_;
                    }
                    if (position_ < text.size() && text[position_] == '"') {
                        ++position_;
                        break;
                    }
                    if (!continues(text, position_, script_line_)) break;
                }
                if (c == '"') ++tokens_on_line_;
            } else if (c == ',' || c == ':') {
                ++position_;
                ++tokens_on_line_;
                return c;
            } else if (!is_word_start(c)) {
                ++position_;
                ++tokens_on_line_;
            } else {
                break;
            }
        }
        word.clear();
        while (position_ < text.size() && (is_word_char(text[position_]) || text[position_] == '\r')) {
            // Carriage returns are dropped, so a word at the end of a CR LF line still matches the
            // names below.
            if (text[position_] != '\r') word += to_lower(text[position_]);
            ++position_;
        }
        // With the "$" kept, a variable such as page$ is not taken for the function page.
        if (position_ < text.size() && text[position_] == '$') {
            word += '$';
            ++position_;
        }
        ++tokens_on_line_;
        // Between "select" and "selectdo" or one of the other closing words, a word before a colon
        // stays a plain word, and the colon is returned by the next call.
        if (position_ < text.size() && text[position_] == ':' && tokens_on_line_ == 1 && !in_select_) {
            if (word == "default") {
                ++position_;
                continue;  // "default:" is neither a label nor a statement
            }
            // Writing in place keeps the length of script_, so offsets such as body_start stay
            // valid.
            script_[position_++] = '\0';
            return kLabel;
        }
        if (word == "select") {
            in_select_ = true;
        } else if (word == "endselect" || word == "selectdo" || word == "selecterror" || word == "selecteos" ||
                   word == "selectempty") {
            in_select_ = false;
        }
        if (word == "page") return kPage;
        if (word == "to.page") return kToPage;
        if (word == "skip.to") return kSkipTo;
        if (word == "skip") return kSkip;
        return kWord;
    }
}

void Generator::parse_script() {
    StreamPtr stream = sopen("{nofdlog}F_SRC:" + script_name_, "r");
    if (!stream) {
        std::fprintf(stderr, "%s: %s\n", script_name_.c_str(), std::strerror(errno));
        std::fprintf(stderr, "Can't open script '%s'\n", sopen_last_name().c_str());
        throw AbnormalEnd{};
    }
    const std::optional<std::string> text = sread_all(*stream);
    if (!text) {
        std::fprintf(stderr, "%s: %s\n", script_name_.c_str(), std::strerror(errno));
        std::fprintf(stderr, "Can't read script '%s'\n", sopen_last_name().c_str());
        throw AbnormalEnd{};
    }
    script_ = *text;
    script_line_ = 1;
    position_ = 0;

    // Where the body of the open section begins, and where it is kept.
    struct Open {
        Section section;
        size_t body_start = 0;
        // Null until a slot is found; a section without a target is not opened, so its body is not
        // kept.
        std::optional<Section>* target = nullptr;
    };
    std::optional<Open> open;
    // At most one of layout and field is set, since the branches that use one clear the other.
    // in_section is false right after a layout or field label, where statements are not allowed
    // yet.
    LayoutSections* layout = nullptr;
    InputField* field = nullptr;
    bool in_section = false;

    // `end` is where the body stops: the character before the next label, or the end of the script. A body that
    // stops inside a line holds that line too.
    const auto finish = [&](size_t end, bool at_label) {
        if (!open) return;
        open->section.lines = script_line_ - open->section.first_line;
        if (!at_label || script_[end] != '\n') ++open->section.lines;
        open->section.body = script_.substr(open->body_start, end - open->body_start);
        if (open->target) *open->target = open->section;
        open.reset();
    };

    std::string word;
    for (int token = script_token(word); token != kEnd; token = script_token(word)) {
        if (token == kLabel) {
            // The label's colon became a NUL; the text before the label ends the previous body.
            const size_t label_start = position_ - 1 - word.size();
            // This has to come before the switch: it stores the body through a pointer that may
            // lead into a layout entry, and adding to layout_sections_ below could move that
            // entry.
            finish(label_start > 0 ? label_start - 1 : 0, true);
            if (label_start > 0 && open) script_[label_start - 1] = '\0';
            Open next{{word, "", 0, script_line_}, position_, nullptr};
            const auto store = [&](std::optional<Section>& slot) {
                // A duplicate leaves the target null, so the first body stays and the second is
                // dropped. in_section still becomes true, which spares the dropped statements an
                // error each.
                if (slot) {
                    script_error("Section '%s' already defined", word.c_str());
                } else {
                    next.target = &slot;
                }
            };
            switch (section_kind(word)) {
                case kLayoutLabel: {
                    const auto found = std::ranges::find(layout_sections_, word, &LayoutSections::label);
                    if (found != layout_sections_.end()) {
                        script_error("Section '%s' already defined", word.c_str());
                        // The known entry becomes current again, so sections it lacks can still be
                        // added to it.
                        layout = &*found;
                    } else {
                        layout = &layout_sections_.emplace_back(LayoutSections{word, {}, {}, false, false});
                    }
                    field = nullptr;
                    in_section = false;
                    break;
                }
                case kDeclaration:
                case kBeforeProgram:
                case kAfterProgram:
                case kAfterReceive: {
                    const int kind = section_kind(word);
                    store(kind == kDeclaration     ? declaration_
                          : kind == kBeforeProgram ? before_program_
                          : kind == kAfterProgram  ? after_program_
                                                   : after_receive_);
                    layout = nullptr;
                    field = nullptr;
                    in_section = true;
                    break;
                }
                case kFunctions: {
                    if (functions_) {
                        script_error("Section '%s' already defined", word.c_str());
                        return;
                    }
                    // The rest is taken without reading tokens, so labels inside it keep their
                    // colons and open no sections. For "\nA\nB\n" the count is 3 and the body
                    // becomes "\nA\nB".
                    Section rest{word, script_.substr(position_), 0, script_line_};
                    rest.lines = static_cast<int>(std::ranges::count(rest.body, '\n'));
                    if (!rest.body.empty() && rest.body.back() == '\n') rest.body.pop_back();
                    functions_ = std::move(rest);
                    return;
                }
                case kBeforeLayout:
                case kAfterLayout:
                    field = nullptr;
                    if (!layout) {
                        script_error("No current layout");
                        in_section = false;
                        break;
                    }
                    store(section_kind(word) == kBeforeLayout ? layout->before : layout->after);
                    in_section = true;
                    break;
                case kBeforePrint:
                    layout = nullptr;
                    if (!field) {
                        script_error("No current field");
                        in_section = false;
                        break;
                    }
                    store(field->before_print);
                    flags_ |= kBeforePrints;
                    in_section = true;
                    break;
                case kFieldLabel: {
                    // Cuts off "field" and the point, so "field.amount" gives "amount". The min
                    // keeps substr from throwing on the bare label "field", which gives an empty
                    // name.
                    const std::string name = word.substr(std::min<size_t>(word.size(), 6));
                    field = find_field(name);
                    if (!field) {
                        script_error("Field '%s' not a report input field.", name.c_str());
                    } else if (field->before_print) {
                        script_error("Section '%s' already defined", word.c_str());
                    }
                    layout = nullptr;
                    in_section = false;
                    break;
                }
                default: script_error("label '%s' not expected within section", word.c_str()); in_section = false;
            }
            if (next.target) open = std::move(next);
            continue;
        }
        // layout is null in program and before.print sections, so this concerns layout sections
        // only. Given the names section_kind accepts, a label starting with f or h is a footer or
        // header. The flags are set together, whichever of the four functions was found.
        if (token >= kPage && token <= kSkip && in_section && layout) {
            if (layout->label.starts_with('f') || layout->label.starts_with('h')) {
                script_error("FUNCTION '%s' not allowed in section '%s'", word.c_str(), layout->label.c_str());
            }
            flags_ |= kSkips | kPageInSection | kSkipInSection | kSkipToInSection;
        }
        // Words, commas and colons lead here; a string or symbol outside a section does not, as
        // script_token returns no token for it.
        if (!in_section) script_error("No statements expected outside section");
    }
    finish(script_.size(), false);
}

}  // namespace tarv::ravlen
