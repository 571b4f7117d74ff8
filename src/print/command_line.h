#pragma once

#include <string>
#include <string_view>
#include <vector>

// The print program's command line: a file to open, /p to print it on the default printer (or the one the document
// names) without a window, /pt to print it on a given printer, and the switches s (silent: messages go to the log),
// r (remove the file when it is done with) and m (mail it). A switch begins with - or, when the program knows it,
// with / (which also begins a path).

namespace tarv::print {

struct CCustomCmdLine {
    enum class Action { kNew, kOpen, kPrint, kPrintTo, kHelp };

    Action action = Action::kNew;
    std::string file;
    std::string printer, driver, port;  // of /pt
    bool mail = false;
    bool remove_file = false;
    bool silent = false;
    bool dde = false;
    std::string unknown;  // the first switch that the program does not know

    /// Takes the arguments, without the program's name.
    void parse(const std::vector<std::string>& arguments);
    /// False for a switch that it does not know.
    bool ParseParam(std::string_view parameter, bool is_flag, bool is_last);
};

}  // namespace tarv::print
