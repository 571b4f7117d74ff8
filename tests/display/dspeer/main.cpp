// dspeer, a display server for the tests: `dspeer SCRIPT` runs the script's commands against a runtime that it starts,
// writes what passes on the link to its standard output, and ends with 0 when everything came as the script says.
#include <cstdio>
#include <fstream>

#include "display/dspeer/script.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s SCRIPT\n", argv[0]);
        return 2;
    }
    std::ifstream script(argv[1]);
    if (!script) {
        std::fprintf(stderr, "dspeer: cannot read %s\n", argv[1]);
        return 2;
    }
    dspeer::Peer peer;
    std::string line;
    for (int number = 1; std::getline(script, line); ++number) {
        const std::vector<std::string> words = dspeer::split_words(line);
        if (words.empty()) continue;
        peer.set_line(number);
        dspeer::run_command(peer, words);
    }
    if (!peer.finish()) peer.fail("the runtime still ran at the end of the script");
    return 0;
}
