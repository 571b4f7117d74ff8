/*
 * Builds the source of a 4GL report program as text. read_report() comes first, because generate()
 * takes margins, widths and the report key from the row it leaves in the reports table. generate()
 * appends to separate buffers for declarations, code, aggregates and labels while flags and counts
 * build up, and the functions that print those totals run towards its end. assemble() then joins
 * the buffers in their final order without changing them. Errors go through message(), which
 * counts them and throws AbnormalEnd past a limit.
 */
#include "programs/ravlen/generator.h"

#include <cstdio>
#include <ctime>

#include "util/strings.h"

namespace tarv::ravlen {
namespace {

// The limit itself is still allowed: error 60 is counted and the run goes on, error 61 is reported
// and ends it.
constexpr int kErrorLimit = 60;
// Stands between the values of a sort file record. The generated write and read functions must use
// the same character.
constexpr char kSeparator = '\x02';
constexpr int kGeneratorTiv = 1660;
// From this level on r.init.pool hands over the field names in an array; below it the fields are
// arguments of one call, which the next limit bounds.
constexpr int kPoolNamesTiv = 1101;
constexpr int kPoolFieldLimit = 252;

// The line is used as a format for Generator::line(), so it must hold exactly one %d. The value
// printed is the masked bit, not 1: with a footer, b_r_foot becomes 32.
struct FlagVariable {
    const char* line;
    uint32_t bit;
};

constexpr FlagVariable kFlagVariables[] = {
    {"b_r_befr\t\t= %d", kBeforeReport}, {"b_r_head\t\t= %d", kHeader},
    {"b_r_befn\t\t= %d", kBeforeField},  {"b_r_deta\t\t= %d", kDetail},
    {"b_r_aftn\t\t= %d", kAfterField},   {"b_r_foot\t\t= %d", kFooter},
    {"b_r_aftr\t\t= %d", kAfterReport},  {"b_r_aggregates\t= %d", kAggregates},
    {"b_r_dtes\t\t= %d", kDates},        {"b_r_cbreaks\t= %d", kControlBreaks},
    {"b_r_to_sort\t= %d", kSorted},      {"b_r_sort_suppr\t= %d", kSuppressBySort},
    {"b_r_text\t\t= %d", kTextFields},   {"b_r_befp\t\t= %d", kBeforePrints},
};

}  // namespace

// The definitions are kept by reference and the document by pointer, so both must outlive the
// generator. The document may be null; messages then go to stderr alone.
Generator::Generator(Settings settings, Definitions& definitions, compiler::ErrorDocument* document)
    : settings_(std::move(settings)), tables_(definitions), document_(document) {}

void Generator::message(bool is_warning, const std::string& name, int line_number, const char* format,
                        va_list arguments) {
    // Formatted once into a string, because a va_list can't be walked a second time and the text
    // is needed twice.
    const std::string text = vformatted(format, arguments);
    std::fputs(name.c_str(), stderr);
    // Line number 0 stands for a message about the whole report, which shows no line.
    if (line_number > 0) std::fprintf(stderr, "(%4d)", line_number);
    std::fprintf(stderr, ": %s%s\n", is_warning ? "Warning: " : "", text.c_str());
    if (document_) {
        document_->xmlErrorAdd({is_warning ? 1 : 0, name, static_cast<uint32_t>(std::max(line_number, 0)), text});
    }
    if (is_warning) {
        ++warnings_;
    } else if (++errors_ > kErrorLimit) {
        // Set before the throw, so that whoever catches AbnormalEnd can tell this end from the
        // others.
        too_many_errors_ = true;
        std::fputs("Too many errors ", stderr);
        throw AbnormalEnd{};
    }
}

void Generator::error(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    message(false, settings_.report_code, 0, format, arguments);
    va_end(arguments);
}

void Generator::warning(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    message(true, settings_.report_code, 0, format, arguments);
    va_end(arguments);
}

void Generator::script_error(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // Takes the current script position, so it is meant for use while the script is being read.
    message(false, script_name_, script_line_, format, arguments);
    va_end(arguments);
}

void Generator::decl(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    decl_ += '\t' + vformatted(format, arguments) + '\n';
    va_end(arguments);
}

void Generator::line(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    line_text(vformatted(format, arguments));
    va_end(arguments);
}

// The tabs go before the first character only. A text that begins with a line break therefore
// leaves a line of tabs and starts its own first line at column 0, and later lines within the text
// get no tabs either.
void Generator::line_text(std::string_view text) {
    code_.append(static_cast<size_t>(std::max(indent_, 0)), '\t');
    code_ += text;
    code_ += '\n';
}

// Written without indentation, so the # stands in the first column, and counted for the line
// numbers in section().
void Generator::marker(const std::string& text) {
    code_ += text + '\n';
    ++marker_lines_;
}

void Generator::aggr(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    aggr_ += '\t' + vformatted(format, arguments) + '\n';
    va_end(arguments);
}

// Puts script text between two line markers, the first pointing into the script and the second
// back to the output file. The count covers markers and script lines, not other generated lines.
// Starting from 0, a section of 5 lines makes it 1 and then 6, so the closing marker says 8 and
// leaves the count at 7.
void Generator::section(const Section& section) {
    marker(formatted("# %d \"%s\"", section.first_line, script_name_.c_str()));
    code_ += section.body + '\n';
    marker_lines_ += section.lines;
    marker(formatted("# - %d \"%s\"", marker_lines_ + 2, settings_.output_path.c_str()));
}

std::optional<int> Generator::read_report() {
    DefinitionTable& reports = tables_.reports;
    const std::string_view code = settings_.report_code;
    // The widths 1, 2, 4, 2, 4, 3 and 9 add up to the 25 characters of the code. substr() throws
    // when a start lies past the end, so a code of under 16 characters can't get through here.
    const std::pair<std::string_view, std::string_view> key[] = {
        {"clan", code.substr(0, 1)}, {"cpac", code.substr(1, 2)}, {"vers", code.substr(3, 4)},
        {"rele", code.substr(7, 2)}, {"cust", code.substr(9, 4)}, {"cmod", code.substr(13, 3)},
        {"crep", code.substr(16, 9)}};
    for (const auto& [column, value] : key) reports.set(column, value);
    if (!reports.read(DB_EQ)) {
        std::fprintf(stderr, "Report '%s' not present in ADV\n", settings_.report_code.c_str());
        return 1;
    }
    // Language, description and title label are taken before the linked language is read, since
    // that read replaces the row. They stay those of the requested report.
    language_ = reports.trimmed("clan");
    description_ = reports.trimmed("desc");
    if (settings_.runtime_labels) title_label_ = reports.text("za_clab");
    const std::string linked = reports.text("lanl");
    // A single blank means that there is no link.
    if (linked != " ") {
        // Only the language changes; the other six key columns are still in the row from the first
        // read. From here on the row, and the key that set_report_key() copies from it, belong to
        // the linked language.
        reports.set("clan", linked);
        if (!reports.read(DB_EQ)) {
            std::fprintf(stderr, "Linked language '%s' of Report '%s' not present in ADV\n",
                         std::string(without_trailing_blanks(linked)).c_str(), settings_.report_code.c_str());
            return 1;
        }
    }
    if (reports.number("scpt") == 1) {
        // The precisions bound the reads, because the data of a string_view piece has no
        // terminator of its own. Characters 1 to 2 "tt" and 13 to 24 "adv123456789" give
        // "rttadv123456789".
        script_name_ = formatted("r%.2s%.12s", code.substr(1, 2).data(), code.substr(13, 12).data());
    }
    return std::nullopt;
}

void Generator::check_label_vrc() {
    DefinitionTable& vrcs = tables_.vrcs;
    const std::string& vrc = settings_.label_vrc;
    // The 12 characters split as 2, 4, 2 and 4.
    vrcs.set("cpac", vrc.substr(0, 2));
    vrcs.set("vers", vrc.substr(2, 4));
    vrcs.set("rele", vrc.substr(6, 2));
    vrcs.set("cust", vrc.substr(8, 4));
    if (!vrcs.read(DB_EQ)) {
        error("Current Package VRC '%s' for labels not found.", vrc.c_str());
        throw AbnormalEnd{};
    }
    for (int entry = 0; entry < vrcs.number("tdep"); ++entry) {
        // Blanks are kept, so that an entry has fixed positions: 4 for the version, 2 for the
        // release, 4 for the customer part.
        chain_.push_back(vrcs.text("tver", entry) + vrcs.text("trel", entry) + vrcs.text("tcus", entry));
    }
}

void Generator::header_lines() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_mon counts from 0 and tm_year from 1900, so year value 124 prints as 24. The result has
    // 15 characters and is padded to 20 below.
    const std::string stamp = formatted("%02d-%02d-%02d  %02d:%02d", local.tm_mday, local.tm_mon + 1,
                                        local.tm_year % 100, local.tm_hour, local.tm_min);
    const char* const rule = "|************************************************************";
    decl("%s", rule);
    decl("|* %s", settings_.output_path.c_str());
    decl("|* %s ( report name )", settings_.report_code.c_str());
    if (!script_name_.empty()) decl("|* %s ( source report-script ) ", script_name_.c_str());
    decl("|* %-20.20s ( Generated by ravlen ) ", stamp.c_str());
    decl("%s", rule);
    raw_decl("\n");
    decl("%s", rule);
    decl("|* Declarations: tables / input fields / Script declarations ");
    decl("|* Report writer control variables");
    decl("%s", rule);
    raw_decl("\n");
}

// Declarations and code go to different buffers, so the raw_decl() calls in between don't
// interrupt the code. The order of the steps matters: fields before sorting, script and layouts
// before the functions that depend on their sections and flags.
void Generator::generate() {
    header_lines();
    read_input_fields();
    raw_decl("\n\t|* Extern input fields (not dd)\n");
    extern_fields();
    raw_decl("\n");

    const DefinitionTable& report = tables_.reports;
    width_ = report.number("wlen");
    bottom_margin_ = std::max(report.number("bmrg"), 0);
    top_margin_ = std::max(report.number("tmrg"), 0);
    // -1 is the lowest value kept. Both -1 and 0 are replaced by footer_rows_ once the layouts are
    // done.
    foot_margin_ = std::max(report.number("fmrg"), -1);
    multicolumns_ = report.number("nrlb");
    report_font_ = report.number("font");
    only_fixed_font_ = report.number("oblf");
    if (flags_ & kSorted) sort_command();
    highest_field_layout_ = mark_field_layouts();

    if (!sort_.empty()) {
        // Before and after marks are numbered separately, in field order. If fields 1 and 3 have a
        // before mark, the lines are r.fieldtab(1,1) = 1 and r.fieldtab(3,1) = 2.
        int befores = 0, afters = 0;
        for (const auto& field : fields_) {
            if (field->before_mark) line("r.fieldtab(%d,1) = %d", field->number, ++befores);
            if (field->after_mark) line("r.fieldtab(%d,2) = %d", field->number, ++afters);
        }
        // Closes the generated function that is still open at this point.
        code("\treturn\n}\n");
    }
    code("\n");

    // Parsing has to precede the tests of the optional script sections below.
    if (!script_name_.empty()) parse_script();
    // The declarations go in without line markers, unlike the sections written by section().
    if (declaration_) raw_decl("\n\t|* Script declarations:" + declaration_->body + "\n");
    raw_decl("\n");

    const bool xml = !settings_.xml_part.empty();
    if (!xml) {
        code(
            "\n|Adding non-XML workaround\n"
            "#define\tr_append_line(T,CF1,S,CF2,FT) spool.pr.line = spool.pr.line & tab$(T) & CF1 & S & CF2 \n"
            "#define\tr_enclose_line(X,Y) spool.pr.line = X & spool.pr.line & Y \n"
            "#define\tr_sprintf$\tsprintf$\n"
            "#define\tr_num_to_date$(X,Y)\tnum.to.date$(X,Y)\n");
    }
    code("\n|Adding pre-XML Crystal wrappers\n#ifndef\tR_XML_VERSION_2\n#define\tr_sprintf$\tsprintf$\n#endif\n");

    code("\nfunction main()\n{\n\tr_general_initialisations()\n");
    if (settings_.runtime_labels) code("\tr.label.init()\n");
    if (xml) code("\tif spool.xml then\n\t\tr.xml.header()\n\tendif\n");
    code("\tr_rdi_domain_init()\n");
    if (xml) code("\tr_before_body()\n");
    // Called under the same condition under which program_section() writes the function, so main()
    // has no call without a body.
    if (before_program_) code("\tr.s.before.program()\n");
    code("\tr.main()\n");
    if (after_program_) code("\tr.s.after.program()\n");
    if (xml) code("\tr_after_body()\n\tr_after_report()\n");
    code("}\n\n\n");

    const char* const rule = "|************************************************************\n";
    code(rule);
    code("|* User defined layouts and sections \n");
    code(rule);
    code("\n");
    layouts();
    code("\n");
    code(rule);
    code("|* Script control subroutines\n");
    code(rule);
    code("\n");
    // Must come before initialisations(), which computes the foot line from this margin.
    if (foot_margin_ < 1) foot_margin_ = footer_rows_;

    record_functions();
    fixed_font_function();
    if (!sort_.empty()) {
        break_control(highest_field_layout_);
        befores_afters();
    }
    suppress_functions();
    // The empty function keeps the name defined when the flag isn't set, so that references to it
    // still resolve.
    if (!(flags_ & kFooter)) code("\nfunction extern r.s.footer(){}\n");
    if (!(flags_ & kHeader)) code("\nfunction extern r.s.header(){}\n");
    initialisations();
    domain_init();
    if (functions_) section(*functions_);
    const auto program_section = [&](const std::optional<Section>& body, const char* opening) {
        if (!body) return;
        line_text(opening);
        section(*body);
        line_text("return");
        code("}\n");
    };
    program_section(before_program_, "\nfunction r.s.before.program()\n{\n");
    program_section(after_program_, "\nfunction r.s.after.program()\n{\n");
    // Unlike the two program functions this one is written even without a script section, and is
    // then just a return.
    line_text("\nfunction extern r.s.after.receive()\n{\n");
    if (after_receive_) section(*after_receive_);
    line_text("return");
    code("}\n");
    text_conditions();
    before_print_function();
    section_functions();
    raw_decl("\n\t|* Script control variables\n\n");
    control_variables();
    raw_decl("\n\n");
}

void Generator::fixed_font_function() {
    // The heading needs column 0 and the body one tab, so the indentation is changed here and put
    // back at the end for later writers.
    const int saved = indent_;
    indent_ = 0;
    line_text("\nfunction extern r_set_fixed_font()\n{");
    indent_ = 1;
    if (only_fixed_font_ == 1) {
        line_text("| Only print font if report font is fixed");
        line("spool.buf(pf$(%d),0)", report_font_);
    }
    code("}\n");
    indent_ = saved;
}

// Writes the functions for record count, sort file and field pool. The write and read functions
// must go through the same fields and elements in the same order, because the file holds values
// without names.
void Generator::record_functions() {
    const std::string recordtimes = std::string(without_trailing_blanks(tables_.reports.text("rtim")));
    code("\nfunction extern set_lattr_recordtimes()\n{\n");
    // The column's text is copied as an expression into the program; a blank column gives 1.
    if (!recordtimes.empty()) {
        line("\tlattr.recordtimes = %s", recordtimes.c_str());
    } else {
        line_text("\tlattr.recordtimes = 1");
    }
    code("}\n");

    const bool sorted = flags_ & kSorted;
    code("\nfunction\textern r.write.seq.file()\n{\n");
    if (sorted) {
        line("e = seq.puts(concat$(\"%c\",", kSeparator);
        for (const auto& field : fields_) {
            if (field->elements < 2) {
                line("\t%s,", field->name.c_str());
                continue;
            }
            for (int element = 1; element <= field->elements; ++element) {
                // A string array takes a character position first and the element second, so
                // element 2 is name(1,2); a number array has name(2).
                line((field->kind & kStringClass) == kStringClass ? "\t%s(1,%d)," : "\t%s(%d),", field->name.c_str(),
                     element);
            }
        }
        // The record count closes the record, after the separator of the last field. The read
        // function doesn't scan it.
        code("\t\tr.reccount),r.lfn)\n\tr.reccount = r.reccount + 1\n");
    }
    code("}\n");

    code("\nfunction extern r.read.seq.file()\n{\n");
    if (sorted) {
        code("\tlong scan.ret\n\n");
        line("e = seq.gets(r.recbuf$,%d,r.lfn)\n", record_size_);
        code("\tif ( not e ) then\n");
        code("\t\tscan.ret = string.scan(r.recbuf$,\n\t\t\"");
        std::string names;
        for (const auto& field : fields_) {
            // The order of the tests matters: what is neither integer nor double is scanned as a
            // string.
            const char* const conversion = is_integer_class(*field)            ? "%d"
                                           : (field->kind & kDoubleClass) != 0 ? "%f"
                                                                               : "%s";
            for (int element = 1; element <= field->elements; ++element) {
                // The conversions go straight into the format literal while the variable names are
                // collected, since the names must follow the whole literal.
                code(conversion);
                code(std::string(1, kSeparator));
                if (field->elements < 2) {
                    names += formatted(",\n\t\t\t%s", field->name.c_str());
                } else if ((field->kind & kStringClass) == kStringClass) {
                    names += formatted(",\n\t\t\t%s(1,%d)", field->name.c_str(), element);
                } else {
                    names += formatted(",\n\t\t\t%s(%d)", field->name.c_str(), element);
                }
            }
        }
        code("\"" + names);
        line_text(")");
        // Must equal the number of conversions written above. Three fields, one of them with 4
        // elements, give 1 + 1 + 4 = 6, so extra_elements_ has to be 3.
        const int count = static_cast<int>(fields_.size()) + extra_elements_;
        line("if ( scan.ret <> %d ) then\n", count);
        // The doubled percent sign survives as %d for the generated program, while the expected
        // count is filled in now.
        line("\t\tmessage(\"Error in reading sort file record: %%d fields scanned, %d expected\",scan.ret)\n", count);
        // A record with the wrong number of values is reported and then treated like the end of
        // the file.
        code("\t\t\te = eendfile\n\t\tendif\n\tendif\n");
    }
    code("}\n");

    code("#ifndef R_POOL_INIT_EX\n#define\tR_POOL_INIT_EX\t6\n#endif\n\n");
    code("\nfunction extern r.init.pool()\n{\n");
    const int count = static_cast<int>(fields_.size());
    if (settings_.tiv < kPoolNamesTiv) {
        // 252 fields still pass, 253 end the run. The text goes directly to stderr, so it isn't in
        // the error count or the error document.
        if (count > kPoolFieldLimit) {
            std::fprintf(stderr,
                         "Number of input variables %d exceeded maximum 252 for handle.report.pool\n"
                         "Use a tiv level 1101 or greater for report script\n",
                         count);
            throw AbnormalEnd{};
        }
        code("\thandle.report.pool(R_POOL_INIT,parent,r.get.tbl");
        for (const auto& field : fields_) code(",\n\t\t" + field->name);
        code(")\n");
    } else {
        line("string\tr.get.sym.names(255,%d)\n", count);
        // The field's number is the array index, so the numbers must run from 1 to count without
        // gaps.
        for (const auto& field : fields_) line("\tr.get.sym.names(1,%d) = \"%s\"", field->number, field->name.c_str());
        line("\thandle.report.pool(R_POOL_INIT_EX, parent, r.get.tbl, %d, r.get.sym.names)", count);
    }
    code("}\n");
}

void Generator::initialisations() {
    code("\nfunction extern r_general_initialisations()\n{\n");
    line("R_MULTICOL_COUNT\t= %d", multicolumns_);
    line_text("r.prefix.left\t= \"-\"");
    code("\tr_zuv_ravlen_init()\t\t\t| From 'zuv_ravlen'\n");
    line("_report_flags\t= %d", static_cast<int>(flags_));
    line("R_PRINT_WIDTH\t= %d", width_);
    line("r.bottom.mrg\t= %d", bottom_margin_);
    line("r.top.mrg\t\t= %d", top_margin_);
    line("r.head.line\t= %d", top_margin_ + 1);
    // With a page of 66 lines, foot margin 3 and bottom margin 2 the foot line is 66 - 4 = 62.
    // When both margins are 0 the term is -1, which the parentheses keep valid after the minus
    // sign.
    line("r.foot.line\t= (spool.pg.length-(%d))", foot_margin_ + bottom_margin_ - 1);
    line("r.sortcount\t= %d", static_cast<int>(sort_.size()));
    for (const FlagVariable& variable : kFlagVariables) line(variable.line, static_cast<int>(flags_ & variable.bit));
    line("b_r_sortcount\t= %d", static_cast<int>(sort_.size()));
    line("b_r_first_difo\t= %d", domain_formats_.empty() ? 0 : 1);
    line("b_r_top_mrg\t= %d", top_margin_);
    line("b_r_bottom_mrg\t= %d", bottom_margin_);
    line("b_r_foot_mrg\t= %d", foot_margin_);
    line("b_r_aft_receive\t= %d", after_receive_ ? 1 : 0);
    // A report without input fields still allocates one row, so the dimension isn't 0.
    const int count = std::max(static_cast<int>(fields_.size()), 1);
    line("alloc.mem( r.get.tbl, %d, 3 )", count);
    line("alloc.mem( r.fieldtab, %d, 3 )", count);
    line_text("_rep_name\t\t= prog.name$");
    code("\tr_suppress_init()\n}\n");
}

void Generator::before_print_function() {
    // Both flags are needed for the real macro. Otherwise R_BEFP is defined as empty, so uses of
    // it in the code vanish and no function is required.
    if ((flags_ & kTextFields) && (flags_ & kBeforePrints)) {
        raw_decl(
            "\t#define R_BEFP(X)\t{\n^\t\t\tif ( lattr.print ) then\n^\t\t\t\tr_text_before_print(X)\n"
            "^\t\t\tendif\n^}\n");
        code("\nfunction extern r_text_before_print(const string textfield())\n{\n\ton case textfield\n");
        for (const auto& field : fields_) {
            // Fields without such a section get no case, and the generated function does nothing
            // for them.
            if (!field->before_print) continue;
            line("case \"%s\":", field->name.c_str());
            section(*field->before_print);
            line_text("\tbreak\n");
        }
        code("\tendcase\n}\n");
    } else {
        raw_decl("\t#define R_BEFP(X)\n");
    }
}

// Depends on the used flags, so it has to run after the layouts. A used flag promises that its
// section is present, because the optional is dereferenced without a test. The warning appears
// when neither side was used; one unused side of a pair goes unmentioned.
void Generator::section_functions() {
    for (const LayoutSections& entry : layout_sections_) {
        if (entry.before_used) {
            line("\nfunction extern r.s.%s.bef.lay()\n{", entry.label.c_str());
            section(*entry.before);
            code("}\n");
        }
        if (entry.after_used) {
            line("\nfunction extern r.s.%s.aft.lay()\n{", entry.label.c_str());
            section(*entry.after);
            code("}\n");
        }
        if (!entry.after_used && !entry.before_used)
            warning("Section '%s' defined but never used.", entry.label.c_str());
    }
}

void Generator::control_variables() {
    decl("#pragma\tnowarnings");
    // The conditions follow those of the code that needs the variables, so a report without
    // sorting declares neither table nor buffer.
    if (!sort_.empty()) decl("long\tr.sorttab(%d)", static_cast<int>(sort_.size()));
    if (flags_ & kSorted) decl("string\tr.recbuf$(%d)", record_size_);
    if (settings_.runtime_labels) {
        // At least 1, since the value is the dimension of the label arrays below.
        decl("#define\tLTS.NR.LABELS\t%d", std::max(label_counter_, 1));
        decl("string\tr_label.code(40, LTS.NR.LABELS)");
        decl("domain ttcdes\tr_label.value(LTS.NR.LABELS) mb");
        decl("long\tr_label.lhgt(LTS.NR.LABELS)");
        decl("long\tr_label.leng(LTS.NR.LABELS)");
        decl("long\tr_label.flag(LTS.NR.LABELS)");
        decl("domain ttadv.cont r_label.cont(LTS.NR.LABELS)");
        decl("domain ttadv.lkpk r_label.key(LTS.NR.LABELS)");
        decl("long\tr_label.xpos(LTS.NR.LABELS)");
        decl("string\tr_cpac(2)");
        decl("string\tr_clan(1)");
        decl("long\tr_flags");
    }
    decl("long\tr_repdll_tiv");
    decl("long\tr_ravlen_tiv");
    decl("extern string\tr.prefix.left(1)");
    decl("extern string\tr.prefix.right(1)");
    decl("#include <zuv_ravlen>");
}

std::string Generator::assemble(const std::string& xml_part) const {
    std::string out = decl_;
    const bool labels = settings_.runtime_labels;
    out += "\n| label declaration \n";
    // The heading opens function 0 and the tail closes the last one. When label_function_ is above
    // 0, the collected text itself must hold the ends and headings in between.
    if (labels) out += "\nfunction long r_label.init.0()\n{\n" + label_init_ + "\n\treturn(0)\n}\n";
    out += "\nfunction extern long r.label.init()\n{\n";
    if (labels) {
        out += "\n\tlong\tretval\n";
        out += "\tset.symbol.strip.mode(r_label.value, 1)\n";
        out += "\tr_cpac = \"" + string_literal_body(settings_.report_code.substr(1, 2)) + "\"\n";
        out += "\n\tr_label.resolve.param(r_flags, r_clan)\n";
        // The numbers start at 0 and the last one is included: label_function_ 2 gives three
        // calls.
        for (int i = 0; i <= label_function_; ++i) out += formatted("\tr_label.init.%d()\n", i);
        out += "\n\tretval = resolve.labels.by.lookupkey(\n";
        out += "\t\tr_clan, r_cpac, \"?\", \"\", \"\",\n";
        out += "\t\tr_flags, LTS.NR.LABELS,\n";
        out += "\t\tr_label.value, r_label.lhgt, r_label.leng,\n";
        out += "\t\tr_label.value, r_label.lhgt, r_label.leng,\n";
        out += "\t\tr_label.flag,  r_label.key)";
        out += "\n\tr.label.adjust()\n";
    }
    out += "\n\treturn(0)\n}\n";
    out += "\n| label adjust \n";
    if (labels) out += "\nfunction long r_label.adjust.0()\n{\n" + label_adjust_ + "\n\treturn(0)\n}\n";
    out += "\nfunction extern long r.label.adjust()\n{\n";
    if (labels) {
        for (int i = 0; i <= label_function_; ++i) out += formatted("\tr_label.adjust.%d()\n", i);
    }
    out += "\n\treturn(0)\n}\n";
    out += "\n| dim file \n";
    out += code_;
    if (flags_ & kAggregates) {
        out += "\n| aggr file \n";
        out += "\nfunction extern r.aggr.control()\n{\n\tstatic long minmax.init\n";
        out += aggr_;
        // Set after the aggregate lines, so during the first call they can still see that no
        // minimum or maximum exists yet. The variable is static and keeps the value for later
        // calls.
        if (has_minmax_) out += "\tminmax.init = true\n";
        out += "\treturn\n}\n";
    }
    // Without an XML part a stub that returns 0 takes the function's name.
    out += xml_part.empty() ? "\nfunction extern long r.xml.header()\n{\n\treturn(0)\n}\n" : xml_part;
    return out;
}

// Adds no enclosing quotes; the caller writes them. a"b becomes a""b.
std::string string_literal_body(std::string_view text) {
    std::string body;
    for (const char c : text) {
        body += c;
        if (c == '"') body += '"';
    }
    return body;
}

// The parentheses keep the expression together: "$$ * 2" with "a + b" gives "(a + b) * 2".
// Replaced text isn't searched again, and a lone $ is copied as it is.
std::string substitute_value(std::string_view condition, std::string_view expression) {
    std::string result;
    for (size_t at = 0; at < condition.size();) {
        if (condition.substr(at, 2) == "$$") {
            result += '(' + std::string(expression) + ')';
            at += 2;
        } else {
            // The byte 0x9B and the three after it are copied as one unit, so a $$ among them
            // isn't replaced. The minimum keeps a unit cut off by the end of the text within
            // bounds.
            const size_t size = condition[at] == '\x9B' ? std::min<size_t>(4, condition.size() - at) : 1;
            result += condition.substr(at, size);
            at += size;
        }
    }
    return result;
}

}  // namespace tarv::ravlen
