// quarl: runs SQL statements and console commands from the keyboard, a file or a script.

#include "programs/quarl/console.h"

int main(int argc, char** argv) {
    tarv::SQLConsole console;
    return console.Run({argv, static_cast<size_t>(argc)});
}
