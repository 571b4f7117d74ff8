#pragma once

// The package archiver: packs files and directory trees into one ".tolk" archive, lists one, and unpacks it, wholly
// or one subtree, into a directory.
//
// An archive is text header lines, each ended by a newline, and raw data: the version (2), the total size of the
// files, the number of entries; then for each entry its name, its size, its type (1 directory, 2 file, 3 symbolic
// link, which is never written) and, for a file, its bytes. Names are relative; "/" or "\" separate them.

namespace tarv {

// Exit statuses.
inline constexpr int kTolkOk = 0;
inline constexpr int kTolkUsage = 1;
inline constexpr int kTolkFormat = 2;
inline constexpr int kTolkRead = 3;
inline constexpr int kTolkWrite = 4;
inline constexpr int kTolkOpenOutput = 5;
inline constexpr int kTolkNotAccessible = 6;
inline constexpr int kTolkExists = 7;
inline constexpr int kTolkNoMemory = 8;
inline constexpr int kTolkNoDirectory = 9;
inline constexpr int kTolkArchiveWrite = 11;
inline constexpr int kTolkUnknownKind = -1;

/// Runs one command line, argv[0] being the program's name; progress goes to standard output, faults to standard
/// error. Returns the exit status.
int tolk_main(int argc, char** argv);

}  // namespace tarv
