// Remote file names for a program: their file servers are started through the server table, and a lost one fails
// the operations on it instead of ending the program.
#pragma once

namespace tarv {

/// Plugs the remote file client into the stream layer, once.
void plug_in_remote_files();

}  // namespace tarv
