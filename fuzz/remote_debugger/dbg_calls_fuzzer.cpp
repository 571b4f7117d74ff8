// Each line of the input is a call of a "dbg." built-in, made by a 4GL client on a process that it has stopped at a
// breakpoint: its first byte chooses the built-in and the process, the rest gives its arguments. No sequence may
// crash or hang the runtime, and every document that a call returns must be well-formed XML.

#include <expat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/environment.h"
#include "support/runtime.h"

namespace {

using namespace tarv;

// Turns input lines into 4GL statements, builds a client program from them and runs it against a
// target first brought to a breakpoint. call_of splits a line with fields and passes its arguments
// through literal and number, so that raw input never reaches the source. The entry point places
// the calls between kPrologue and a closing kill, compiles and runs the client, and gives each
// DOC: line of its output to well_formed. A failed compile, a non-zero exit status or a malformed
// document traps.
constexpr size_t kMaxCalls = 30;
constexpr size_t kMaxText = 40;

constexpr std::string_view kTarget = R"(long counter
long slots(3)
string word(20)

function main()
{
	long x
	x = 5
	slots(2) = 7
	word = "w"
	counter = twice(x)
	x = x + 1
	counter = counter + x
}

function long twice(long n)
{
	long y
	y = n * 2
	return(y + 1)
}
)";

// Declares the variables that the statements from call_of name, such as id, messages, indexes and
// elements, so a new case there may need a declaration here. doc prints a tree behind the DOC:
// mark and deletes it, and skips node 0. The text ends inside main, which the entry point has to
// close.
constexpr std::string_view kPrologue = R"(long target, event(12), id, messages, value, indexes(2), elements, root
double real
string text(2000), document(30000)

function note()
{
	long sender
	string mask(31)

	sender = 0
	text = kelm.receive$(sender, 0, mask)
	next.event(event)
}

function doc(long node)
{
	if node <> 0 then
		xmlwritetostring(document, node)
		vek.mesg$("DOC:" & strip$(document))
		xmldelete(node)
	endif
}

function main()
{
	kelm.add.mask("kelm.debug")
	target = act.and.sleep("./target")
	dbg.process.attach(target)
	note()
	dbg.linebreak.set(target, "target.src", 19)
	note()
	reactivate(target)
	note()
	note()
	note()
	dbg.process.continue(target, 1)
	note()
	note()
)";

/// A text that stays a 4GL string literal.
std::string literal(std::string_view text) {
    // The cut to 40 characters comes before the filter, so dropped characters are not made up for.
    // Quotes, backslashes, control characters and bytes beyond ~ go: a"b\c becomes "abc".
    std::string safe;
    for (const char c : text.substr(0, kMaxText)) {
        if (c != '"' && c != '\\' && c >= ' ' && c <= '~') safe += c;
    }
    return '"' + safe + '"';
}

std::string number(std::string_view text) {
    // Going through an integer leaves only digits and perhaps a minus sign: 12ab gives 12, and an
    // empty or non-numeric field gives 0.
    return std::to_string(std::atoi(std::string(text.substr(0, 10)).c_str()));
}

/// The fields of a line after its first byte, separated by commas; missing ones are empty.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> parts;
    // There are six parts whatever the line holds, so call_of can index 0 to 5 unchecked. The line
    // a,b gives a, b and four empty parts; anything after a sixth comma is dropped.
    while (parts.size() < 6) {
        const size_t comma = line.find(',');
        parts.push_back(line.substr(0, comma));
        line = comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1);
    }
    return parts;
}

std::string call_of(std::string_view line) {
    // The line must not be empty, which the caller ensures.
    const auto selector = static_cast<uint8_t>(line.front());
    const std::vector<std::string_view> f = fields(line.substr(1));
    // The same byte picks process and built-in independently. The letter A is 65, a multiple of
    // neither 7 nor 11, so it uses target, and 65 % 24 = 17 evaluates an expression. 77 is a
    // multiple of both, and the test for 7 wins, giving 9999.
    const std::string process = selector % 7 == 0 ? "9999" : selector % 11 == 0 ? "0" : "target";
    const std::string p = process + ", ";
    const std::string names = literal(f[0]) + ", " + literal(f[1]) + ", " + literal(f[2]);
    switch (selector % 24) {
        case 0: return "vek.mesg$(str$(dbg.process.continue(" + p + number(f[0]) + ")))";
        case 1: return "vek.mesg$(str$(dbg.process.step(" + p + number(f[0]) + ")))";
        case 2: return "vek.mesg$(str$(dbg.process.next(" + p + number(f[0]) + ")))";
        case 3: return "vek.mesg$(str$(dbg.process.return(" + process + ")))";
        case 4: return "vek.mesg$(str$(dbg.process.goto(" + p + literal(f[0]) + ", " + number(f[1]) + ")))";
        case 5: return "vek.mesg$(str$(dbg.process.break(" + process + ")))";
        case 6:
            return "doc(dbg.process.info(" + p + number(f[0]) + ", " + number(f[1]) + ", " + number(f[2]) + ", " +
                   literal(f[3]) + ", " + literal(f[4]) + ", " + number(f[5]) + ", " + literal(f[3]) + ", 0, 0, 0))";
        case 7: return "vek.mesg$(str$(dbg.linebreak.set(" + p + literal(f[0]) + ", " + number(f[1]) + ")))";
        case 8: return "vek.mesg$(str$(dbg.linebreak.delete(" + p + literal(f[0]) + ", " + number(f[1]) + ")))";
        case 9: return "vek.mesg$(str$(dbg.linebreak.toggle(" + p + literal(f[0]) + ", " + number(f[1]) + ")))";
        case 10: return "vek.mesg$(str$(dbg.functionbreak.set(" + p + literal(f[0]) + ", id)))";
        // The result is two statements; the caller indents only the first, so the line break and
        // tab for the second are written here.
        case 11: return "vek.mesg$(str$(dbg.expression.set(" + p + literal(f[0]) + ", id, messages)))\n\tdoc(messages)";
        case 12:
            return "vek.mesg$(str$(dbg.trace.set(" + p + literal(f[0]) + ", " + number(f[1]) + ", " + literal(f[2]) +
                   ", id, " + literal(f[3]) + ", " + number(f[4]) + ")))";
        // The same built-in as in the case above, called without its last two arguments.
        case 13: return "vek.mesg$(str$(dbg.trace.set(" + p + literal(f[0]) + ", 1, \"\", id)))";
        case 14: return "vek.mesg$(str$(dbg.functionbreak.delete(" + p + number(f[0]) + ")))";
        case 15: return "vek.mesg$(str$(dbg.expression.delete(" + p + number(f[0]) + ")))";
        case 16: return "vek.mesg$(str$(dbg.trace.delete.all(" + process + ")))";
        case 17:
            return "vek.mesg$(str$(dbg.expression.evaluate(" + p + literal(f[0]) +
                   ", text, messages)))\n\tdoc(messages)";
        case 18:
            return "vek.mesg$(str$(dbg.source.find.function(" + p + literal(f[0]) + ", " + number(f[1]) + ", text)))";
        case 19: return "vek.mesg$(str$(dbg.var.get.type(" + p + names + ", value)))";
        case 20: return "vek.mesg$(str$(dbg.var.get.string(" + p + names + ", text)))";
        case 21: return "vek.mesg$(str$(dbg.var.put.long(" + p + names + ", " + number(f[3]) + ")))";
        case 22:
            // The array must be filled before the call that reads it, so these assignments come
            // first.
            return "indexes(1) = " + number(f[3]) + "\n\tindexes(2) = " + number(f[4]) +
                   "\n\tvek.mesg$(str$(dbg.var.get.arrayvalues(" + p + names + ", indexes, " + number(f[5]) +
                   ", elements)))\n\tdoc(elements)";
        default:
            // The appended .5 makes the whole number a fractional one: 12 becomes 12.5 and an
            // empty field 0.5.
            return "indexes(1) = " + number(f[3]) + "\n\tvek.mesg$(str$(dbg.var.put.double.arrayvalue(" + p + names +
                   ", indexes, " + number(f[4]) + ".5)))";
    }
}

bool well_formed(std::string_view document) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    // The final 1 tells expat that no more data follows, so an empty or cut-off document counts as
    // an error.
    const bool parsed = XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return parsed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static test::Environment environment;
    // The static makes the installation run once, on the first input; the comma expression only
    // gives it a value to hold.
    static const bool installed = (test::install_program(environment, "target", kTarget, {"-l"}), true);
    (void)installed;
    std::string client(kPrologue);
    std::string_view input(reinterpret_cast<const char*>(data), size);
    for (size_t calls = 0; !input.empty() && calls < kMaxCalls; ++calls) {
        const size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        // Without the npos case, end + 1 would wrap to 0 and the last line would never be
        // consumed. Empty lines count towards kMaxCalls too.
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        if (!line.empty()) client += "\t" + call_of(line) + "\n";
    }
    client += "\tdbg.process.kill(target)\n}\n";
    // Arguments are already cleaned, so a client that does not compile is treated as a failure,
    // not as a refused input.
    if (test::compile(environment, "client", client, {}).status != 0) __builtin_trap();
    const test::ProgramResult result = test::run_runtime(environment, {"./client"});
    if (result.status != 0) __builtin_trap();
    std::string_view output = result.output;
    while (!output.empty()) {
        const size_t end = output.find('\n');
        const std::string_view line = output.substr(0, end);
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
        // One output line is taken as one whole document, without its four-character mark.
        if (line.starts_with("DOC:") && !well_formed(line.substr(4))) __builtin_trap();
    }
    return 0;
}
