// The peer's commands, one to a line; '#' begins a comment. README.md lists them.
#pragma once

#include <string>
#include <vector>

#include "display/dspeer/peer.h"

namespace dspeer {

/// Splits a line at blanks outside quotes; a quoted text keeps its quotes and escapes.
std::vector<std::string> split_words(const std::string& line);

/// Runs one command; a faulty one fails the peer.
void run_command(Peer& peer, const std::vector<std::string>& words);

}  // namespace dspeer
