// The report generator: turns one report of the definitions, and its script, into a 4GL source. The declaration
// part, the code part, the aggregate function and the label set-up functions collect in memory and are joined when
// the generation had no error.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compiler/error_document.h"
#include "db/dictionary/domain.h"
#include "programs/ravlen/definitions.h"

namespace tarv::ravlen {

/// Ends the run abnormally; thrown after the reason was reported.
struct AbnormalEnd {};

struct Settings {
    std::string report_code;  // 25 characters
    std::string output_path;
    std::string label_vrc;  // 12 characters
    std::string xml_part;   // -x
    bool runtime_labels = false;
    int32_t tiv = 0;
};

/// Report flags, as the generated program knows them.
enum ReportFlag : uint32_t {
    kBeforeReport = 0x1,
    kHeader = 0x2,
    kBeforeField = 0x4,
    kDetail = 0x8,
    kAfterField = 0x10,
    kFooter = 0x20,
    kAfterReport = 0x40,
    kAggregates = 0x80,
    kDates = 0x100,
    kSkips = 0x200,
    kPageInSection = 0x400,
    kSkipInSection = 0x800,
    kSkipToInSection = 0x1000,
    kControlBreaks = 0x2000,
    kSorted = 0x4000,
    kSavesPrint = 0x8000,
    kTextFields = 0x20000,
    kBeforePrints = 0x40000,
    kSuppressBySort = 0x100000,
};

enum LayoutKind {
    kLayoutBeforeReport = 1,
    kLayoutHeader,
    kLayoutBeforeField,
    kLayoutDetail,
    kLayoutAfterField,
    kLayoutFooter,
    kLayoutAfterReport
};

/// A section of the report script.
struct Section {
    std::string label;
    std::string body;
    int lines = 0;
    int first_line = 0;
};

/// The script's sections of one layout label.
struct LayoutSections {
    std::string label;
    std::optional<Section> before;
    std::optional<Section> after;
    bool before_used = false;
    bool after_used = false;
};

// Kind flags of an input field.
inline constexpr uint32_t kLongClass = 0x1, kDoubleClass = 0x2, kStringClass = 0x4, kTableField = 0x20,
                          kInputField = 0x100, kDateClass = 0x11, kEnumClass = 0x41, kSetClass = 0x81;

struct InputField {
    std::string name;
    uint32_t kind = kInputField;
    int number = 0;
    int sort_level = 0;
    bool before_mark = false;
    bool after_mark = false;
    const qpd_domain* domain = nullptr;
    std::string domain_name;  // the full name
    int string_length = 0;
    int elements = 1;
    int sort_position = 0;
    std::optional<Section> before_print;
};

struct SortItem {
    int field = 0;  // its number
    int mode = 0;
};

/// One special, title or label, or a line of a label.
struct Item {
    int kind = 0;
    int column = 0;
    int row = 0;
    int length = 0;
    int font = 0;
    int colour = 0;
    int layout_kind = 0;
    std::string label_code;
    int label_number = 0;
    int line_index = 0;
    int height = 0;
    int label_length = 0;
    int alignment = 0;
    bool fill = false;
    bool by_domain = false;
    int first_column = 0;
    std::string lookup_key;  // run-time label mode
    std::string text;
    bool has_text = false;
};

/// A text field waiting on its print line.
struct TextSlot {
    int column = 0, row = 0, font = 0, colour = 0, print_font = 0, print_length = 0, rows = 0, need = 0, min_lines = 0,
        max_lines = 0, condition = 0;
    std::string expression, language;
};

/// The print line being generated for one layout sequence.
struct LineState {
    int row = 1;
    bool has_content = false;
    int items = 0;
    std::vector<TextSlot> text_fields;
};

/// What the current layout sequence is.
struct LayoutContext {
    int kind = 0;
    std::string field;
    int sequence = 0;
    int rows = 0;
    int need = 0;
    int font = 0;
    std::string title;
};

struct DomainFormat {
    std::string name;
    uint32_t flags = 0;
    int number = 0;
    int type = 0;
};
inline constexpr uint32_t kNeedsRounding = 0x80000;

struct SuppressEntry {
    int number = 0;
    bool detail = false;
    int level = 999;
};

class Generator {
public:
    Generator(Settings settings, Definitions& definitions, compiler::ErrorDocument* document);

    /// Reads the report and its label VRC; returns the exit status for a report that is missing, or nothing.
    std::optional<int> read_report();
    void check_label_vrc();
    void generate();
    /// The whole program, for a generation without errors.
    /// `xml_part` is the XML report part with its heading, or empty.
    std::string assemble(const std::string& xml_part) const;

    [[gnu::format(printf, 2, 3)]] void error(const char* format, ...);
    [[gnu::format(printf, 2, 3)]] void warning(const char* format, ...);
    [[gnu::format(printf, 2, 3)]] void script_error(const char* format, ...);

    int errors() const { return errors_; }
    /// While a label is cut, what the text support reports is a warning of the generation; otherwise an error.
    bool text_errors_are_warnings() const { return cutting_label_; }
    int warnings() const { return warnings_; }
    bool too_many_errors() const { return too_many_errors_; }

private:
    void message(bool is_warning, const std::string& name, int line, const char* format, va_list arguments);

    // Writers.
    [[gnu::format(printf, 2, 3)]] void decl(const char* format, ...);
    [[gnu::format(printf, 2, 3)]] void line(const char* format, ...);
    void line_text(std::string_view text);
    void code(std::string_view text) { code_ += text; }
    void raw_decl(std::string_view text) { decl_ += text; }
    void marker(const std::string& text);
    [[gnu::format(printf, 2, 3)]] void aggr(const char* format, ...);
    void section(const Section& section);

    // The program.
    void header_lines();
    void record_functions();
    void initialisations();
    void before_print_function();
    void section_functions();
    void control_variables();
    void fixed_font_function();

    // Input fields, sorting and breaks.
    void read_input_fields();
    InputField* add_input_field(const std::string& name, const qpd_domain* domain, const std::string& domain_name,
                                int elements);
    void add_sort_item(InputField& field, int mode);
    void sort_command();
    int mark_field_layouts();
    void break_control(int highest);
    void befores_afters();
    void extern_fields();
    InputField* find_field(std::string_view name);
    bool is_integer_class(const InputField& field) const;

    // Script.
    void parse_script();
    int script_token(std::string& word);

    // Layouts.
    void layouts();
    bool layout(int kind, const std::string& field);
    void textdump(const LayoutContext& layout);
    void advance_row(int target, LineState& line, const LayoutContext& layout);
    void emit_before(int row, int column, LineState& line, const LayoutContext& layout, bool everything);
    void open_element(int row, LineState& line, const LayoutContext& layout);

    // Print expressions, aggregates and domain formats.
    bool expressions_pending() const { return expression_pending_; }
    void print_expression(LineState& line, const LayoutContext& layout);
    int domain_format(const std::string& name, uint32_t flags, int type);
    std::string value_expr(const std::string& expression, bool aggregated, const qpd_domain& domain);
    std::string wrap(const std::string& text, const qpd_domain& domain);
    std::string lang_arg(const std::string& extra, int type, const std::string& format) const;
    std::string suppress_var(int type, int kind, int length, const std::string& reset_field);
    int aggregate(int kind, std::string& expression, const std::string& condition, const qpd_domain* domain);
    void suppress_functions();
    void text_conditions();
    void domain_init();
    std::string context_line(const LayoutContext& layout, int sequence, const std::string& expression) const;

    // Specials and labels.
    void read_specials(const LayoutContext& layout);
    void resolve_labels();
    /// Run-time label mode: the texts of all labels in one request to the label system.
    void resolve_labels_lts();
    void expand_labels();
    std::optional<std::string> lookup_label(const std::string& code, int& length, int& height);
    int label_alignment(const Item& label);
    int split_label(const Item& label, const std::string& text, std::string lines[3], int offsets[3]);
    int split_label_lts(Item& label, const std::string& text, std::string lines[3], int offsets[3]);
    /// Run-time label mode: the set-up lines of label `number`, and the value that prints it.
    std::string runtime_label(const Item& item, const std::string& literal);
    void special(const Item& item, LineState& line);

    Settings settings_;
    Definitions& tables_;
    compiler::ErrorDocument* document_;
    int errors_ = 0;
    bool cutting_label_ = false;
    int warnings_ = 0;
    bool too_many_errors_ = false;

    std::string decl_, code_, aggr_;
    int indent_ = 1;
    int marker_lines_ = 0;
    uint32_t flags_ = 0;

    // The report.
    std::string language_, description_, script_name_, title_label_;
    int width_ = 80, top_margin_ = 2, bottom_margin_ = 2, foot_margin_ = -1, multicolumns_ = 0, footer_rows_ = 0;
    int report_font_ = 0, only_fixed_font_ = 0;
    std::vector<std::string> chain_;  // the label VRC's derivation chain, 10-character VRCs

    // Input fields and sorting.
    std::vector<std::unique_ptr<InputField>> fields_;
    std::map<std::string, int> tables_declared_;
    std::vector<SortItem> sort_;  // by level, from 1
    int extra_elements_ = 0, last_sorted_ = 0, record_size_ = 0, highest_field_layout_ = 0;

    // Script.
    std::string script_;
    size_t position_ = 0;
    int script_line_ = 0;
    int tokens_on_line_ = 0;
    bool in_select_ = false;
    std::optional<Section> declaration_, before_program_, after_program_, after_receive_, functions_;
    std::vector<LayoutSections> layout_sections_;

    // Layouts and their items.
    std::vector<Item> specials_, labels_;
    int label_counter_ = 0;
    // Run-time label mode: the bodies of the label set-up functions, and the number of the open ones.
    std::string label_init_, label_adjust_;
    int label_function_ = 0;
    bool expression_pending_ = false;
    bool no_expressions_ = true;
    std::vector<DomainFormat> domain_formats_;
    std::vector<SuppressEntry> suppress_;
    std::vector<std::string> text_conditions_;
    int aggregates_ = 0;
    bool has_minmax_ = false;  // a minimum or maximum aggregate uses the flag minmax.init
    std::string pending_resets_;
    bool resets_pending_ = false;
    std::optional<int> upper_title_;
};

/// The text as the body of a 4GL string literal: every double quote doubled.
std::string string_literal_body(std::string_view text);
/// `condition` with every "$$" replaced by the expression in parentheses.
std::string substitute_value(std::string_view condition, std::string_view expression);
/// The name of an expression that is a name followed by a subscript that ends it; else the expression.
std::string strip_index(std::string_view expression);
/// The sequences that open and close an item in a font code (bold 1, reverse 4, underline 8) and a colour.
std::pair<std::string, std::string> font_sequences(int font, int colour);
/// Whether the text is five letters, three digits, a point and a column name.
bool is_field_name(std::string_view text);

}  // namespace tarv::ravlen
