#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// How the debugger shows values: a variable or an expression in one of eleven formats, arrays and long strings
// element by element, lists of all variables, the open tables and the symbol tables; and assignments. What goes into
// a window passes the pager, which stops at a full window with "  More ? ".

namespace tarv {
struct mir_symbol;
}

namespace tarv::debugger {

enum PrintFormat : int32_t {
    kFormatDefault = 0,
    kFormatDescribe = 1,
    kFormatDescribeLength = 2,
    kFormatHex = 3,
    kFormatHex8 = 4,
    kFormatBytes = 5,
    kFormatOctal = 6,
    kFormatUtc = 7,
    kFormatLocalTime = 8,
    kFormatUuid = 9,
    kFormatDomain = 10,
};

/// The format of a letter after "/", or -1.
int32_t debug_format_of(char letter);
/// The domain that format 10 shows a value by: the package code and the domain's name.
void debug_set_domain(std::string_view domain);

/// Prints "name = value", or the description; the length printed.
int32_t debug_print_expression(std::string_view text, int32_t format, int32_t* counter = nullptr);

/// The symbol that the text names, as the running function sees it; `display_name` gets the name with its index part.
mir_symbol* debug_parse_symbol(std::string_view text, std::string* display_name = nullptr);

/// A command line with ":=": 0 done, -1 when its left side is no variable.
int debug_assign(std::string_view text);

enum PagerAnswer : int32_t { kPagerPrint = -1, kPagerStop = 0, kPagerSkip = 1 };
/// Whether an item of that length may be printed now; it may ask the reader first.
PagerAnswer debug_pager(int32_t& counter, int32_t length);

/// An array, a string or a multi-language string element by element into the output window: kPagerPrint after
/// printing, kPagerStop when the reader ended the listing, kPagerSkip when the reader skipped the rest of it.
PagerAnswer debug_print_elements(const mir_symbol& symbol, int32_t& counter, int32_t format);

/// The variables of the process's objects, with or without their values, into the output window or the debugger's
/// output file. 0, or -1 when the process has no objects or the file cannot be made.
int debug_survey(bool to_file, bool with_values);
/// Writes a line of a survey file, with a page header every 66 lines.
void debug_survey_write(std::FILE* file, std::string_view line, int32_t& lines);

/// The open tables of the current process, into the message window or a file of their own. 0 or -1.
int debug_list_tables(bool to_file);
/// The symbol tables of a process's objects into the debugger's output file. 0 or -1.
int debug_dump_symbol_table(int32_t pid);

/// A long that holds a table's handle: the table's name and its columns, each through the pager. A table that the
/// process does not have gives "Cannot dump table with id %d". Nothing while another table is dumped.
void debug_dump_table(const mir_symbol& symbol, int32_t format, int32_t& counter);

/// The description of the data dictionary into the debugger's output file. 0, or -1 when there is none.
int debug_dump_dictionary();
/// Writes a line of the dictionary's description to the output file.
void debug_print_line(std::FILE* file, std::string_view text);

/// The debugger's output file of this stop; null when it cannot be made or one exists already.
std::FILE* debug_spool_open();

}  // namespace tarv::debugger
