/*
 * Sorts the arguments into an action, option flags and names. parse decides whether a word is a
 * switch, and ParseParam sets the fields from it. Other words fill the file first and then, for
 * kPrintTo, the printer, driver and port in turn. The action is consulted as each word arrives, so
 * names after the file are dropped unless /pt came before them.
 */
#include "print/command_line.h"

#include <algorithm>
#include <cctype>

namespace tarv::print {

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, which a plain char above 127 can have;
               // hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

void CCustomCmdLine::parse(const std::vector<std::string>& arguments) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--help") {
            // Fields set by earlier words stay as they are, and later words are not read.
            action = Action::kHelp;
            return;
        }
        const bool is_last = i + 1 == arguments.size();
        // A path begins with / too: a word of / is a switch only when the program knows it.
        if (word.size() > 1 && word[0] == '/' && word.find('/', 1) == std::string::npos &&
            ParseParam(std::string_view(word).substr(1), true, is_last))
            continue;
        if (word.size() > 1 && word[0] == '-') {
            if (!ParseParam(std::string_view(word).substr(1), true, is_last) && unknown.empty()) unknown = word;
            continue;
        }
        // A lone - or / ends up here as a name, and so does a / word that is no known switch.
        ParseParam(word, false, is_last);
    }
}

bool CCustomCmdLine::ParseParam(std::string_view parameter, bool is_flag, bool is_last) {
    (void)is_last;
    if (is_flag) {
        if (parameter == "m" || parameter == "M")
            mail = true;
        else if (parameter == "r" || parameter == "R")
            remove_file = true;
        else if (parameter == "s" || parameter == "S")
            silent = true;
        else if (same_ignoring_case(parameter, "pt"))
            action = Action::kPrintTo;
        else if (same_ignoring_case(parameter, "p"))
            action = Action::kPrint;
        else if (same_ignoring_case(parameter, "dde"))
            dde = true;
        else
            return false;
        return true;
    }
    if (file.empty()) {
        file = parameter;
        // Only kNew gives way, so a /p or /pt that came before the file keeps its action.
        if (action == Action::kNew) action = Action::kOpen;
    } else if (action == Action::kPrintTo && printer.empty()) {
        printer = parameter;
    } else if (action == Action::kPrintTo && driver.empty()) {
        driver = parameter;
    } else if (action == Action::kPrintTo && port.empty()) {
        port = parameter;
    }
    return true;
}

}  // namespace tarv::print
