#include "programs/pomvic/script.h"

#include <cctype>
#include <map>
#include <set>
#include <unordered_map>

#include "util/strings.h"

namespace tarv::pomvic {
namespace {

// The classes of the keywords, which for an event name the contexts where it may stand.
constexpr uint32_t kProgramClass = 0x1, kFormClass = 0x2, kChoiceClass = 0x4, kFieldClass = 0x8, kFunctionsClass = 0x20,
                   kMainTableClass = 0x40, kFourGlClass = 0x80, kAllClass = 0x200, kOtherClass = 0x400,
                   kZoomClass = 0x800, kGroupClass = 0x40000000;

enum class KeywordKind { kProgram, kDeclaration, kFunctions, kEvent, kMainTable, kNoOutput, kChoice, kFourGl };

struct Keyword {
    KeywordKind kind;
    uint32_t class_bits;
    uint16_t code = 0;  // of a standard choice
};

const std::unordered_map<std::string_view, Keyword>& keywords() {
    static const auto table = [] {
        std::unordered_map<std::string_view, Keyword> t;
        const auto add = [&](std::initializer_list<std::string_view> names, KeywordKind kind, uint32_t class_bits) {
            for (const std::string_view name : names) t.emplace(name, Keyword{kind, class_bits});
        };
        constexpr std::pair<std::string_view, uint16_t> kChoices[] = {
            {"start.set", 1},     {"first.view", 2},     {"next.view", 3},    {"prev.view", 4},
            {"last.view", 5},     {"def.find", 6},       {"find.data", 7},    {"first.set", 8},
            {"next.set", 9},      {"display.set", 10},   {"prev.set", 11},    {"rotate.curr", 12},
            {"last.set", 13},     {"add.set", 14},       {"update.db", 15},   {"dupl.occur", 16},
            {"recover.set", 17},  {"mark.delete", 18},   {"mark.occur", 19},  {"change.order", 20},
            {"modify.set", 21},   {"restart.input", 22}, {"print.data", 23},  {"change.frm", 24},
            {"first.frm", 25},    {"next.frm", 26},      {"prev.frm", 27},    {"last.frm", 28},
            {"move.frm", 29},     {"resize.frm", 30},    {"options", 32},     {"zoom", 33},
            {"chc.zoom", 33},     {"interrupt", 34},     {"end.program", 35}, {"abort.program", 36},
            {"cont.process", 37}, {"text.manager", 38},  {"select.item", 39}, {"create.job", 40},
            {"run.job", 41},      {"global.delete", 42}, {"global.copy", 43}, {"save.defaults", 44},
            {"get.defaults", 45}, {"pushbutton", 46},    {"start.query", 47}, {"kelm", 48},
            {"chm", 49},          {"user.0", 51},        {"user.1", 52},      {"user.2", 53},
            {"user.3", 54},       {"user.4", 55},        {"user.5", 56},      {"user.6", 57},
            {"user.7", 58},       {"user.8", 59},        {"user.9", 60}};
        for (const auto& [name, code] : kChoices) t.emplace(name, Keyword{KeywordKind::kChoice, kChoiceClass, code});
        add({"before.program", "on.error", "after.program", "after.update.db.commit", "before.workflow",
             "after.workflow", "before.suspend.workflow", "after.suspend.workflow", "abort.workflow", "before.restart",
             "after.restart", "before.display.object", "after.form.read", "before.new.object", "on.display.total.line"},
            KeywordKind::kProgram, kProgramClass);
        add({"declaration"}, KeywordKind::kDeclaration, kProgramClass);
        add({"functions"}, KeywordKind::kFunctions, kFunctionsClass);
        add({"before.choice", "on.choice", "after.choice"}, KeywordKind::kEvent, kChoiceClass);
        add({"before.form", "after.form", "init.form"}, KeywordKind::kEvent, kFormClass | kAllClass | kOtherClass);
        add({"init.field", "before.input", "before.display", "on.input", "after.input", "after.display",
             "when.field.changes", "check.input", "before.select", "before.field", "after.field", "before.checks",
             "before.zoom", "after.zoom", "ref.input", "ref.display", "domain.error", "selection.filter"},
            KeywordKind::kEvent, kFieldClass | kAllClass | kOtherClass);
        add({"on.entry", "on.exit"}, KeywordKind::kEvent, kZoomClass | kAllClass | kOtherClass);
        add({"before.group", "after.group", "init.group"}, KeywordKind::kEvent, kGroupClass | kAllClass | kOtherClass);
        add({"before.read", "before.write", "before.rewrite", "before.delete", "after.read", "after.write",
             "after.rewrite", "after.delete", "read.view", "after.skip.delete", "after.skip.write",
             "after.skip.rewrite"},
            KeywordKind::kMainTable, kMainTableClass);
        add({"source.header", "user.options", "if.maintable", "if.display", "type.1", "type.2", "type.3", "type.4",
             "before.all.occ", "before.do.occ", "on.do.occ", "after.do.occ", "init.form.field"},
            KeywordKind::kNoOutput, 0);
        add({"execute",
             "display",
             "display.fld",
             "display.occ",
             "display.curr.occ",
             "display.all",
             "blank.all",
             "make.current",
             "input.again",
             "choice.again",
             "end",
             "skip.io",
             "do.all.occ",
             "do.occ",
             "update.occ",
             "on.old.occ",
             "to.form",
             "input",
             "to.key",
             "to.field",
             "import",
             "export",
             "in.ret",
             "curr.key",
             "update.status",
             "store.occ.min",
             "store.occ.max",
             "range.check.off",
             "before.update.check",
             "set.fields.default",
             "remove.mark",
             "mark.occ",
             "mark.status",
             "marked",
             "activate.search",
             "check.all.input",
             "set.limits.off"},
            KeywordKind::kFourGl, kFourGlClass);
        return t;
    }();
    return table;
}

const Keyword* find_keyword(std::string_view name) {
    const auto found = keywords().find(name);
    return found == keywords().end() ? nullptr : &found->second;
}

/// Where a 4GL function of the standard program may stand; a function without a rule may stand anywhere.
bool function_allowed(std::string_view function, std::string_view section, uint32_t section_class,
                      std::string_view context_name) {
    const auto in = [&](std::initializer_list<std::string_view> sections) {
        for (const std::string_view name : sections) {
            if (name == section) return true;
        }
        return false;
    };
    const bool choice_form_group =
        (section_class & (kChoiceClass | kFormClass | kGroupClass)) != 0 && !(section_class & kFieldClass);
    if (function == "execute") {
        if (section == "after.choice" && context_name == "update.db") return false;
        return in({"before.choice", "on.choice", "after.choice", "before.form", "after.form", "init.form",
                   "after.update.db.commit", "on.entry", "before.group", "after.group", "init.group"});
    }
    for (const std::string_view name : {"display", "display.fld", "display.occ", "display.curr.occ", "display.all",
                                        "store.occ.min", "store.occ.max", "set.limits.off"}) {
        if (function == name) return section != "before.program";
    }
    for (const std::string_view name : {"make.current", "to.form", "remove.mark", "mark.occ", "mark.status"}) {
        if (function == name) return choice_form_group || section == "after.input";
    }
    if (function == "marked") return choice_form_group || section == "on.exit";
    if (function == "set.fields.default")
        return (section_class & (kFormClass | kGroupClass)) && !(section_class & kFieldClass);
    if (function == "input.again") {
        return in({"on.input", "after.input", "when.field.changes", "after.field", "before.zoom"});
    }
    if (function == "choice.again") {
        return in({"before.choice", "on.choice", "after.choice", "before.input", "on.input", "after.input",
                   "when.field.changes", "check.input", "before.select", "before.field", "after.field"});
    }
    if (function == "do.all.occ" || function == "do.occ") {
        return in({"before.choice", "on.choice", "after.choice", "before.input", "on.input", "after.input",
                   "when.field.changes", "check.input", "before.select", "before.field", "after.field", "before.zoom",
                   "after.zoom"});
    }
    if (function == "skip.io")
        return in({"before.write", "before.rewrite", "before.delete", "after.read", "read.view"});
    if (function == "to.key") {
        return in({"before.choice", "on.choice", "after.choice", "before.form", "after.form", "init.form",
                   "before.group", "after.group", "init.group", "before.program", "on.entry"});
    }
    if (function == "to.field") return in({"before.choice", "after.input", "after.display", "after.field"});
    if (function == "in.ret") return in({"on.input", "after.input", "after.field"});
    if (function == "before.update.check") return section == "check.input";
    if (function == "activate.search") return in({"on.input", "check.input"});
    if (function == "check.all.input") return in({"before.choice", "on.choice", "init.form", "init.group"});
    return true;
}

enum class Context { kProgram, kChoice, kForm, kField, kZoom, kGroup, kMainTable };

uint32_t context_class(Context context) {
    switch (context) {
        case Context::kChoice: return kChoiceClass;
        case Context::kForm: return kFormClass;
        case Context::kField: return kFieldClass;
        case Context::kZoom: return kZoomClass;
        case Context::kGroup: return kGroupClass;
        case Context::kMainTable: return kMainTableClass;
        case Context::kProgram: break;
    }
    return kProgramClass;
}

/// The decimal value of the leading digits; 0 without any.
int32_t leading_number(std::string_view text) {
    int64_t value = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)) || value > 1000000) break;
        value = value * 10 + (c - '0');
    }
    return static_cast<int32_t>(value);
}

bool is_letter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

class Parser {
public:
    Parser(std::string_view text, const MessageSink& sink) : text_(text), sink_(sink) {}

    Script run();

private:
    void error(const std::string& message) { sink_(MessageLevel::kError, line_, message); }
    void warning(const std::string& message) { sink_(MessageLevel::kWarning, line_, message); }

    /// Moves over one character, keeping the line and the line-start allowance.
    char advance();
    void skip_quoted(char end);
    void token(const std::string& text, bool four_gl);
    /// False when scanning ends.
    bool label(const std::string& name, size_t start);
    void context_label(Context context, const std::string& name, const std::string& defined_key, bool once_per_script);
    void close_previous(size_t end);

    std::string_view text_;
    const MessageSink& sink_;
    size_t at_ = 0;
    int32_t line_ = 1;
    int allowance_ = 2;
    std::optional<size_t> comment_start_;
    int32_t comment_line_ = 0;

    Script script_;
    size_t text_start_ = 0;  // of the open section's text
    bool code_expected_ = false;
    Context context_ = Context::kProgram;
    std::string context_name_;
    std::string section_keyword_;
    uint32_t section_class_ = 0;
    std::string section_context_name_;
    std::set<std::string> script_places_, context_places_, defined_contexts_;
    std::map<std::string, size_t> field_index_;
    std::optional<size_t> current_field_;
};

char Parser::advance() {
    const char c = text_[at_++];
    if (c == '\n') {
        ++line_;
        allowance_ = 2;
    } else if (c == ' ' || c == '\t') {
        if (allowance_ == 0) allowance_ = 1;
    } else if (allowance_ > 0) {
        --allowance_;
    }
    return c;
}

void Parser::skip_quoted(char end) {
    while (at_ < text_.size()) {
        const char c = text_[at_];
        if (c == '\n') {
            advance();
            if (at_ < text_.size() && text_[at_] == '^') continue;
            return;
        }
        advance();
        if (c == end) return;
    }
}

void Parser::close_previous(size_t end) {
    if (script_.sections.empty()) return;
    Section& previous = script_.sections.back();
    if (end > text_start_) previous.text = std::string(text_.substr(text_start_, end - text_start_));
}

void Parser::token(const std::string& text, bool four_gl) {
    if (!code_expected_) {
        if (script_.sections.empty()) {
            error(formatted("Token '%s' not allowed outside a section", text.c_str()));
        } else {
            error(formatted("Token '%s' not expected in main_section '%s'", text.c_str(),
                            script_.sections.back().label.c_str()));
        }
        return;
    }
    if (four_gl && !function_allowed(text, section_keyword_, section_class_, section_context_name_)) {
        warning(formatted("4GL-FUNCTION '%s' not allowed in section '%s'", text.c_str(),
                          script_.sections.back().label.c_str()));
    }
}

void Parser::context_label(Context context, const std::string& name, const std::string& defined_key,
                           bool once_per_script) {
    const std::string& label = script_.sections.back().label;
    // A context defined again is refused and leaves the one before in force.
    if ((!defined_key.empty() && !defined_contexts_.insert(defined_key).second) ||
        (once_per_script && !defined_contexts_.insert("script " + label).second)) {
        error(formatted("Section '%s' already defined", label.c_str()));
        return;
    }
    context_ = context;
    context_name_ = name;
    code_expected_ = false;
    current_field_.reset();
    if ((context == Context::kField || context == Context::kZoom) && name != "all" && name != "other" &&
        label != "zoom.from.all" && label != "zoom.from.other") {
        const std::string key = (context == Context::kZoom ? "z " : "f ") + name;
        const auto [entry, added] = field_index_.emplace(key, script_.fields.size());
        if (added) script_.fields.push_back({name, context == Context::kZoom, false});
        current_field_ = entry->second;
    }
}

bool Parser::label(const std::string& name, size_t start) {
    // A comment block open before the label is the label's, and no longer the previous section's.
    size_t end = start;
    while (end > 0 && text_[end - 1] != '\n') --end;  // only blanks stand before a label on its line
    std::string comment;
    int32_t comment_line = 0;
    if (comment_start_) {
        end = *comment_start_;
        comment = std::string(text_.substr(*comment_start_, start - *comment_start_));
        while (!comment.empty() && comment.back() != '\n') comment.pop_back();
        if (!comment.empty()) comment.pop_back();
        comment_line = comment_line_;
        comment_start_.reset();
    }
    close_previous(end);
    script_.sections.push_back({std::nullopt, name, comment, comment_line, "", line_, ""});
    Section& section = script_.sections.back();
    text_start_ = at_;

    const auto take_place = [&](std::set<std::string>& places, const std::string& key) {
        if (places.insert(key).second) return true;
        error(formatted("Section '%s' already defined", name.c_str()));
        return false;
    };
    const auto open_section = [&](uint32_t class_bits) {
        section_keyword_ = name;
        section_class_ = class_bits;
        section_context_name_ = context_name_;
        code_expected_ = true;
    };

    const Keyword* keyword = find_keyword(name);
    if (keyword) {
        switch (keyword->kind) {
            case KeywordKind::kProgram:
            case KeywordKind::kDeclaration:
                if (take_place(script_places_, name)) {
                    section.function =
                        keyword->kind == KeywordKind::kDeclaration ? std::string(kNoBraces) : std::string(name);
                    if (name == "on.display.total.line") {
                        section.prefix = formatted(
                            "#if HALDEN_TIV_LEVEL < %d \n#pragma fatal section %s not supported with TIV lower than "
                            "%d\n#endif",
                            1075, name.c_str(), 1075);
                    }
                }
                context_ = Context::kProgram;
                context_name_.clear();
                current_field_.reset();
                open_section(keyword->class_bits);
                return true;
            case KeywordKind::kFunctions:
                section.function = std::string(kNoBraces);
                section.text = std::string(text_.substr(at_));
                text_start_ = text_.size();
                return false;
            case KeywordKind::kEvent:
            case KeywordKind::kMainTable: {
                const bool main_table = keyword->kind == KeywordKind::kMainTable;
                const std::string context_key =
                    main_table ? "script" : formatted("%d %s", static_cast<int>(context_), context_name_.c_str());
                if (take_place(main_table ? script_places_ : context_places_, context_key + " " + name)) {
                    section.function = main_table ? name : name + "." + context_name_;
                    if (!(keyword->class_bits & context_class(context_))) {
                        error(formatted("Section '%s' not expected", name.c_str()));
                    }
                    if (name == "check.input" && current_field_ && !script_.fields[*current_field_].zoom) {
                        script_.fields[*current_field_].has_check_input = true;
                    }
                }
                open_section(keyword->class_bits);
                return true;
            }
            case KeywordKind::kNoOutput: open_section(0); return true;
            case KeywordKind::kChoice:
            case KeywordKind::kFourGl: code_expected_ = true; return true;
        }
    }
    const auto prefixed = [&](std::string_view prefix) -> std::optional<std::string> {
        if (!name.starts_with(prefix) || name.size() == prefix.size()) return std::nullopt;
        return name.substr(prefix.size());
    };
    if (name == "main.table.io") {
        context_label(Context::kMainTable, name, "", true);
    } else if (name == "form.all" || name == "form.other") {
        context_label(Context::kForm, name.substr(5), "", true);
    } else if (name == "group.all" || name == "group.other") {
        context_label(Context::kGroup, name.substr(6), "", true);
    } else if (name == "field.all" || name == "field.other") {
        context_label(Context::kField, name.substr(6), "", true);
    } else if (name == "zoom.from.all" || name == "zoom.from.other") {
        context_label(Context::kZoom, name, "", true);
    } else if (const auto choice = prefixed("choice.")) {
        const Keyword* standard = find_keyword(*choice);
        const bool is_standard = standard && standard->kind == KeywordKind::kChoice;
        context_label(Context::kChoice, *choice, is_standard ? formatted("choice %d", standard->code) : "", false);
    } else if (const auto form = prefixed("form.")) {
        const int32_t number = leading_number(*form);
        if (number < 1 || number > 50) {
            error(formatted("Label '%s' not expected within a section", form->c_str()));
        } else {
            context_label(Context::kForm, *form, formatted("form %d", number), false);
        }
    } else if (const auto group = prefixed("group.")) {
        const int32_t number = leading_number(*group);
        if (number < 1 || number > 100) {
            error(formatted("Label '%s' not expected within a section", group->c_str()));
        } else {
            context_label(Context::kGroup, *group, formatted("group %d", number), false);
        }
    } else if (const auto field = prefixed("field.")) {
        context_label(Context::kField, *field, "field " + *field, false);
    } else if (const auto zoom = prefixed("zoom.from.")) {
        context_label(Context::kZoom, name, "zoom " + *zoom, false);
    } else {
        error(formatted("Label '%s' not expected within a section", name.c_str()));
    }
    return true;
}

Script Parser::run() {
    while (at_ < text_.size()) {
        const char c = text_[at_];
        if (is_letter(c)) {
            const size_t start = at_;
            advance();
            const bool may_be_label = allowance_ > 0;
            while (at_ < text_.size() &&
                   (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '.' || text_[at_] == '_')) {
                advance();
            }
            if (at_ < text_.size() && text_[at_] == '$') advance();
            const std::string name = to_lower(text_.substr(start, at_ - start));
            if (at_ < text_.size() && text_[at_] == ':' && may_be_label) {
                const char after = at_ + 1 < text_.size() ? text_[at_ + 1] : '\n';
                advance();
                if (is_letter(after) || after == '_' || name == "default") {
                    comment_start_.reset();
                    continue;
                }
                if (!label(name, start)) return std::move(script_);
                continue;
            }
            comment_start_.reset();
            const Keyword* keyword = find_keyword(name);
            token(name, keyword && keyword->kind == KeywordKind::kFourGl);
        } else if (c == ',' || c == ':') {
            advance();
            token(std::string(1, c), false);
        } else if (c == '"') {
            comment_start_.reset();
            advance();
            skip_quoted('"');
        } else if (c == '|') {
            if (allowance_ > 0 && !comment_start_) {
                size_t line_start = at_;
                while (line_start > 0 && text_[line_start - 1] != '\n') --line_start;
                comment_start_ = line_start;
                comment_line_ = line_;
            }
            advance();
            skip_quoted('\n');
        } else {
            advance();
        }
    }
    close_previous(text_.size());
    return std::move(script_);
}

}  // namespace

Script pomvic_parse(std::string_view text, const MessageSink& sink) {
    return Parser(text, sink).run();
}

}  // namespace tarv::pomvic
