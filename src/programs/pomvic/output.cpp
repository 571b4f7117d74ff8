#include "programs/pomvic/output.h"

#include <algorithm>

#include "util/strings.h"

namespace tarv::pomvic {
namespace {

class Writer {
public:
    explicit Writer(const OutputSettings& settings) : settings_(settings) {}

    /// The text and one line break.
    void line(std::string_view text) {
        output_.append(text).push_back('\n');
        lines_ += static_cast<int32_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    }
    void script_directive(int32_t script_line) {
        if (settings_.line_directives) line(formatted("# %d \"%s\"", script_line, settings_.script_name.c_str()));
    }
    /// Names the line after it by its own number in the output.
    void output_directive() {
        if (!settings_.line_directives) return;
        line(formatted(settings_.plain_directives ? "# %d \"%s\"" : "# - %d \"%s\"", lines_ + 2,
                       settings_.directive_name.c_str()));
    }
    std::string take() { return std::move(output_); }

private:
    const OutputSettings& settings_;
    std::string output_;
    int32_t lines_ = 0;
};

}  // namespace

std::string pomvic_generate(const Script& script, const OutputSettings& settings) {
    Writer out(settings);
    out.line("#include <zuv_interface>\n");
    for (const Section& section : script.sections) {
        if (!section.comment.empty()) {
            out.script_directive(section.comment_line);
            out.line(section.comment);
            out.output_directive();
        }
        if (!section.function) continue;
        if (*section.function == kNoBraces) {
            out.script_directive(section.line);
            out.line(section.text);
            out.output_directive();
            continue;
        }
        out.line(formatted("function extern %s()", section.function->c_str()));
        out.line("{");
        if (!section.prefix.empty()) out.line(section.prefix);
        out.script_directive(section.line);
        out.line(section.text);
        out.output_directive();
        out.line("}\n");
    }
    out.line("\n\nfunction extern long library_has_maintable()");
    out.line("{");
    out.line(settings.has_maintable ? "\treturn( 1 )" : "\treturn( 0 )");
    out.line("}");
    out.line("\n\nfunction extern long g_check_input_funcs(long count, ref string fld())");
    out.line("{");
    out.line("\ton case count");
    int32_t number = 0;
    for (const FieldRecord& field : script.fields) {
        if (field.zoom || !field.has_check_input) continue;
        out.line(formatted("\tcase %d:", ++number));
        out.line(formatted("\t\tfld = \"%s\"", field.name.c_str()));
        out.line("\t\treturn( 0 )");
    }
    out.line("\tdefault:");
    out.line("\t\treturn( 1 )");
    out.line("\tendcase");
    // The compiler wants a return at the end of every function that has a value.
    out.line("\treturn( 1 )");
    out.line("}");
    out.line("\n#include <zuv_scriptend>");
    return out.take();
}

}  // namespace tarv::pomvic
