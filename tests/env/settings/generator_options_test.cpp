/*
 * Runs argument lists through walk_generator_options and compares the handlers' calls with an
 * expected text. The helper adds a piece of text per call, so one string shows the order of the
 * calls, the values taken and the status that ended the walk. The second test also reads back a
 * variable that the walk itself assigned.
 */
#include "env/settings/generator_options.h"

#include <gtest/gtest.h>

#include "env/settings/variables.h"

namespace tarv {
namespace {

/// The letters and values a walk meets, written as "letter=value" or "letter", and the plain words as "[word]".
std::string walked(const std::vector<std::string>& arguments, const std::string& valued, bool plain_ends = false) {
    std::string seen;
    GeneratorOptionHandlers handlers;
    handlers.plain = [&](const std::string& word) {
        seen += "[" + word + "]";
        return !plain_ends;
    };
    handlers.package_combination = [&](const std::string& value) { seen += "pacc=" + value + " "; };
    handlers.letter = [&](char letter, GeneratorOptionWord& word) -> std::optional<int> {
        seen += letter;
        // Asking for the value is what uses up the rest of the word or the next word, so only the
        // letters in valued ask: for "-ofile" that leaves no f to be met as a letter.
        if (valued.find(letter) != std::string::npos) seen += "=" + word.value().value_or("(none)");
        seen += ' ';
        return letter == 'x' ? std::optional<int>(7) : std::nullopt;
    };
    const std::optional<int> status = walk_generator_options(arguments, handlers);
    return status ? seen + "status " + std::to_string(*status) : seen;
}

TEST(GeneratorOptions, LettersTakeTheRestOfTheirWordOrTheNextWord) {
    struct Case {
        std::vector<std::string> arguments;
        std::string seen;
    };
    // "-pacc" counts as one word, not as four letters; with no word after it, no handler is
    // called.
    const Case cases[] = {
        {{"tool", "-ab", "-o", "out", "code"}, "a b o=out [code]"},
        {{"tool", "-aout"}, "a o=ut "},
        {{"tool", "-ofile", "-a"}, "o=file a "},
        {{"tool", "-ao", "file", "rest"}, "a o=file [rest]"},
        {{"tool", "-o"}, "o=(none) "},
        {{"tool", "-pacc", "b61", "-p"}, "pacc=b61 p "},
        {{"tool", "-pacc"}, ""},
        {{"tool", "-ax", "-b"}, "a x status 7"},
    };
    for (const Case& c : cases) EXPECT_EQ(walked(c.arguments, "o"), c.seen) << c.arguments[1];
}

TEST(GeneratorOptions, SetAssignsAtOnceAndAPlainWordMayEndTheOptions) {
    EXPECT_EQ(walked({"tool", "-set", "TARV_GENERATOR_OPTION=on", "-a"}, ""), "a ");
    EXPECT_EQ(al_getenv("TARV_GENERATOR_OPTION").value_or(""), "on");
    // The stray word is recorded before its handler's false ends the walk, which then gives no
    // status.
    EXPECT_EQ(walked({"tool", "-a", "stray", "-b"}, "", true), "a [stray]");
}

}  // namespace
}  // namespace tarv
