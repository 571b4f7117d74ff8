#pragma once

// Replaces files by their compressed .Z twins, and the other way round.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "util/lzw.h"

namespace tarv {

struct CompressJob {
    enum class Request { kWork, kVersion, kHelp };

    Request request = Request::kWork;
    std::vector<std::string> files;  // none: from standard input to standard output
    LzwFormat format;
    bool uncompress = false;
    bool force = false;
    bool report = false;
    bool header = true;
    bool to_standard_output = false;
    bool debug = false;
    /// Asked before an existing file is replaced; absent means yes.
    std::function<bool(const std::string& path)> may_overwrite;
};

/// The results of a job, which are the exit statuses of `compress`.
enum CompressResult {
    kCompressDone = 0,
    kCompressNotSmaller = 2,
    kCompressHasSuffix = 3,
    kCompressCannotOpen = 5,
    kCompressCannotWrite = 7,
    kCompressBadHeader = 8,
    kCompressTooManyBits = 9,
    kCompressNotRegular = 12,
    kCompressHasLinks = 13,
    kCompressCorrupt = 14,
};

/// `args` begins with the program's name. Nothing after a fault, which is written to standard error.
std::optional<CompressJob> compress_parse_flags(std::span<char* const> args);

/// Stops at the first file that fails. An input is removed only when its output is safely written.
CompressResult process_compress_filelist(const CompressJob& job);

/// The unfinished output file, for a signal handler to remove; null when there is none.
const char* compress_output_name();

}  // namespace tarv
