/*
 * Makes up 4GL programs by expanding patterns at random, each marked letter being replaced by a
 * pick from the list for its kind. The statements are written first, since they settle how many
 * loop counters main must declare, and are then set in a loop of 30 rounds behind a fixed head of
 * variables and functions. A depth that falls with each nesting keeps the text finite. The seed
 * settles the choices, so a program can be made again from its number.
 */
#include "vm/fast/random_program.h"

#include <random>
#include <string_view>

namespace tarv::test {
namespace {

using Choices = std::initializer_list<std::string_view>;

// In these patterns, # and a letter stand for something that is made up in turn:
//   L D S  an expression that gives a long, a double, a string     l d s  a place for one
//   I      a subscript     C  a condition     B  a few statements     n  a small number     k  a new loop counter

constexpr std::string_view kHead = R"(
long a, b, c, round.number, row(8), grid(8, 8), overlay(4) based
double x, y, weights(8)
string t(24), u(10), padded(9) fixed, names(8, 8), wide(12) mb, window(5) based

function show.all() { show(a, b, c, x, y, t, u, padded, wide, row(a \ 4 + 4), names(1, b \ 4 + 4), weights(3), grid(2, 3)) }
function long twice(long n) { c = c + 1  return(2 * n) }
function long larger(long m, long n) { if m > n then return(m) endif  return(n) }
function double half(double n) { return(n / 2) }
function long bump(ref long n) { n = n + 3  return(n \ 5) }
function fill(ref long numbers(), long n) { long i  for i = 1 to 4  numbers(i) = n + i  endfor }
function string tagged(const string text()) { return("<" & text(1; 3) & ">") }
function mark(ref string text()) { text = "m" & text }
function long size.of(string text(6)) { return(len(text)) }
function descend() { if c \ 4 <> 0 then c = c - c / abs(c)  descend() endif }
function long tally(long n) { u = u & "m"  u = "n" & u(1; 4)  return(n + len(u)) }
function long lookup(long i) { return(row(i) + row(9 - i)) }
function long weigh(long i) { row(i) = row(i) + 1  return(row(i) * 2) }
function double scale(long i) { weights(i) = weights(i) + 0.5  return(weights(i) * y) }
function long ratio(long m, long n) { long q  q = twice(m) + larger(n, twice(m))  return(q / (n \ 9)) }
)";

// An entry listed twice is picked twice as often. The overlay's subscript stays within its four
// elements: #n is 0 to 9, and its remainder by 4, plus 1, is 1 to 4.
const Choices kLongPlaces = {"a", "b", "c", "a", "b", "e", "row(#I)", "grid(#I, #I)", "overlay(#n \\ 4 + 1)"};
const Choices kDoublePlaces = {"x", "y", "weights(#I)"};
const Choices kStringPlaces = {"t", "t", "u", "u", "padded", "wide", "window", "names(1, #I)", "t(#I; #n)", "u(#I)"};

const Choices kSimpleLongs = {"#l", "#l", "#n", "1", "round.number", "2147483647"};
// The divisors written here cannot be zero: #n + 1 is 1 to 10, and a remainder by 7, which is -6
// to 6, plus 7 is 1 to 13. The function ratio can still divide by zero, where its n is a multiple
// of 9.
const Choices kLongs = {
    "(#L + #L)",
    "(#L - #L)",
    "(#L * #L)",
    "(#L / (#n + 1))",
    "(#L \\ (#n + 1))",
    "(#L / (#L \\ 7 + 7))",
    "(-#L)",
    "twice(#L)",
    "larger(#L, #L)",
    "bump(#l)",
    "(#C ? #L : #L)",
    "len(#S)",
    "ratio(#L, #L)",
    "tally(#L)",
    "asc(#S)",
    "pos(#S, \"b\")",
    "size.of(#S)",
    "int(#D)",
    "(#L / 1073741824)",
    "(#L \\ 1024)",
    "(#L / -4)",
    "(#L \\ 7)",
    "(#L / 3)",
    "(#L / 2)",
    "(#L \\ 2)",
    "(#L / -1)",
    "(#L \\ -8)",
    "(#L / 641)",
    "len(str$(#L))",
    "pos(#S & str$(#L), \"1\")",
    "lookup(#L \\ 4 + 4)",
    "weigh(#n \\ 9 + 1)",
};
const Choices kSimpleDoubles = {"#d", "#d", "#n.5", "0.001"};
const Choices kDoubles = {"(#D + #D)", "(#D - #L)",      "(#D * 0.3)",     "(#L / 8.0)",        "(#D \\ 7)",
                          "(-#D)",     "half(#D)",       "abs(#D)",        "sqrt(#D)",          "(#D - #D)",
                          "(#D * #D)", "(#D * #D + #D)", "(#D - #D * #D)", "(#D * 1e150 - #D)", "scale(#n \\ 8 + 1)"};
// Marks are expanded within quotes too, so the last one gives "b0" to "b9".
const Choices kSimpleStrings = {"#s", "#s", "#s", "\"\"", "\"a\"", "\"abc \"", "\"b#n\""};
const Choices kStrings = {"#S & #S", "#S & #S & #S", "str$(#L)", "tagged(#S & \"abc\")", "strip$(#S)", "chr$(97 + #n)"};
// All of these lie between 1 and 8, whatever the sign of the long: a remainder by 4 is -3 to 3, so
// adding 4 gives 1 to 7. The last one is a fraction, from 1.5 to 5.5.
const Choices kSubscripts = {"(#n \\ 8 + 1)", "(#L \\ 4 + 4)", "(round.number \\ 8 + 1)", "(a \\ 3 + 3.5)"};
const Choices kSimpleConditions = {
    "#L < #L",  "#L >= #L", "#L = #L", "#L \\ 2 <> 0", "#D > #D",
    "#D <= #L", "#D = #D",  "#S = #S", "#S <> #S",     "#S < #S",
};
const Choices kConditions = {"(#C and #C)", "(#C or #C)", "not (#C)"};

// The overlay is laid at row(5) at the furthest, where its four elements end with row(8). Calls of
// descend() end soon, as c moves toward zero until 4 divides it: 7, 6, 5, 4.
const Choices kSimpleStatements = {
    "#l = #L",
    "#l = #L",
    "#l = #D",
    "#d = #D",
    "#d = #L",
    "#s = #S",
    "#s = #S",
    "t = t & #S",
    "u = #S & u",
    "t = t & u",
    "a = a + b",
    "b = b + 1",
    "x = x + a",
    "a = a * x",
    "c = -c",
    "a = b",
    "t = u",
    "fill(row, #L)",
    "mark(#s)",
    "descend()",
    "show(#L, #D, #S)",
    "show.all()",
    "base window at t(#I)",
    "base overlay at row(#n \\ 5 + 1)",
    "t = t(#I; 2) & \"-\" & t(1; #n) & u",
};
// No pattern assigns to a loop counter, and each loop gets a new one, so nested loops cannot
// disturb each other and all of them end.
const Choices kStatements = {
    "if #C then #B endif",
    "if #C then #B else #B endif",
    "for #k = 1 to #n #B endfor",
    "for #k = #n to 1 step -2 #B endfor",
    "for #k = 1 to 9 step 2 #B if #C then break endif endfor",
    "on case (#L \\ 6) case 0: #B break case 2: #B case 3: #B break default: #B endcase",
    "on case #l case b: #B break case 1: #B endcase",
    "on case u(1; 1) case \"a\": #B break case \"b\": #B endcase",
};
/// For one of the late rounds.
const Choices kFaults = {
    "a = #L + b / (round.number - 25)",
    "row(round.number - 24 < 0 ? 1 : 9) = #L",
    "t = u(round.number / 2 + 1; 1) & t",
    "x = 1e300 * pow(10, round.number - 18)",
    "c = grid(round.number / 3 + 1, 1) + twice(#L)",
    "u = t(1; 26 - round.number)",
};

class Writer {
public:
    explicit Writer(uint32_t seed) : random_(seed) {}

    std::string program() {
        std::string body;
        // This must come before the declarations below, because expanding the loops is what raises
        // counters_.
        for (int count = 0; count < 12; ++count) body += expand("#B", 3);
        // One program in three gets a fault that depends on the round, such as a divisor
        // round.number - 25, which is zero in round 25, after many rounds have run the same code.
        if (below(3) == 0) body += expand(pick(kFaults), 1) + "\n";
        std::string text(kHead);
        text += "function main() {\n";
        for (int counter = 0; counter < counters_; ++counter) text += "long k" + std::to_string(counter) + "\n";
        // Both based variables are laid on something before the loop, since a statement may read
        // them before any other lays them elsewhere.
        return text + "base window at t(2)\nbase overlay at row(3)\nfor round.number = 1 to 30\n" + body +
               "show.all()\nendfor\n}\n";
    }

private:
    // The bound must not be zero; the lists picked from all have entries.
    size_t below(size_t bound) { return random_() % bound; }
    std::string_view pick(Choices choices) { return choices.begin()[below(choices.size())]; }

    std::string either(Choices simple, Choices nested, int depth) {
        // With no depth left, only the simple list is used. Its entries may still hold marks, so
        // the depth goes on below zero.
        return depth > 0 && below(2) == 0 ? expand(pick(nested), depth - 1) : expand(pick(simple), depth - 1);
    }

    std::string made_up(char what, int depth) {
        switch (what) {
            case 'L': return depth < -2 ? "b" : either(kSimpleLongs, kLongs, depth);
            case 'D': return either(kSimpleDoubles, kDoubles, depth);
            case 'S': return either(kSimpleStrings, kStrings, depth);
            case 'C': return either(kSimpleConditions, kConditions, depth);
            case 'I': return expand(pick(kSubscripts), depth - 1);
            case 'l': return expand(pick(kLongPlaces), depth);
            case 'd': return expand(pick(kDoublePlaces), depth);
            case 's': return expand(pick(kStringPlaces), depth);
            case 'n': return std::to_string(below(10));
            case 'k': return "k" + std::to_string(counters_++);
            // B gives one statement or, half the time, two, on lines of their own.
            default: return "\n" + statement(depth) + "\n" + (below(2) == 0 ? statement(depth) + "\n" : "");
        }
    }

    std::string statement(int depth) {
        // Blocks nest at most twice, since the first B has depth 3 and each compound statement
        // takes one off. Simple statements start at 2 again, so their expressions are as rich in
        // an inner block as outside.
        return depth > 1 && below(3) == 0 ? expand(pick(kStatements), depth - 1) : expand(pick(kSimpleStatements), 2);
    }

    std::string expand(std::string_view pattern, int depth) {
        std::string text;
        for (size_t at = 0; at < pattern.size(); ++at) {
            // The letter is consumed with its mark, so a # must never end a pattern. What replaces
            // it is already expanded and is not scanned again.
            text += pattern[at] == '#' ? made_up(pattern[++at], depth) : std::string(1, pattern[at]);
        }
        return text;
    }

    std::mt19937 random_;
    int counters_ = 0;
};

}  // namespace

std::string random_program(uint32_t seed) {
    return Writer(seed).program();
}

}  // namespace tarv::test
