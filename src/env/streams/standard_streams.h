#pragma once

#include <string>
#include <string_view>

namespace tarv {

/// Reopens standard input ('i'), output ('o') or error ('e') on a file. 0, or -1 with errno and the stream unchanged.
int redirect_std_stream(char which, const std::string& path);
/// Sends standard output and standard error to one file.
int redirect_std_streams(const std::string& path);
/// Whether one of those two has redirected that stream.
bool std_stream_redirected(char which);

/// Reopens a standard descriptor in an sopen mode, unnoticed by std_stream_redirected.
int reopen_std_descriptor(int descriptor, const std::string& path, std::string_view mode);

}  // namespace tarv
