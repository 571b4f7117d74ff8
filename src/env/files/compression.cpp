#include "env/files/compression.h"

#include <algorithm>
#include <atomic>

#include "env/files/file_names.h"
#include "env/files/local_files.h"
#include "env/log/log.h"
#include "env/streams/stream.h"
#include "env/texts/error_texts.h"
#include "platform/file.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr std::string_view kMagic = "\x1f\x9d", kSuffix = ".Z";
constexpr int kBlockModeBit = 0x80, kWidthBits = 0x1f;
constexpr int64_t kBufferSize = 32768;

std::atomic<const char*> unfinished_output;

bool apply_letter(CompressJob& job, char letter) {
    switch (letter) {
        case 'C': job.format.block_mode = false; break;
        case 'D': job.debug = job.report = true; break;
        case 'F':
        case 'f': job.force = true; break;
        case 'V':
        case 'v': job.request = CompressJob::Request::kVersion; break;
        case 'c': job.to_standard_output = true; break;
        case 'd': job.uncompress = true; break;
        case 'h': job.request = CompressJob::Request::kHelp; break;
        case 'n': job.header = false; break;
        case 'q': job.report = false; break;
        case 'u': job.report = true; break;
        default: std::fprintf(stderr, "Unknown flag: '%c'; ", letter); return false;
    }
    return true;
}

bool has_suffix(std::string_view name) {
    return name.size() >= kSuffix.size() && equal_ignoring_case(name.substr(name.size() - kSuffix.size()), kSuffix);
}

CompressResult report_read_error(const std::string& name) {
    log_mesg("read_header", 0, "Error in reading %s. errno = %d (%s)\n", name.c_str(), errno, al_errno_text().c_str());
    return kCompressBadHeader;
}

CompressResult read_header(al_stream& in, const std::string& name, LzwFormat& format) {
    char header[3]{};
    const bool whole = sread(header, sizeof header, in) == sizeof header;
    if (in.failed()) return report_read_error(name);
    format = {header[2] & kWidthBits, (header[2] & kBlockModeBit) != 0};
    if (!whole || std::string_view(header, 2) != kMagic || format.max_bits < LzwFormat::kLeastBits) {
        log_mesg("read_header", 0, "%s: not in compressed format\n", name.c_str());
        return kCompressBadHeader;
    }
    if (format.max_bits <= LzwFormat::kMostBits) return kCompressDone;
    std::fprintf(stderr, "%s: compressed with %d bits, can only handle %d bits\n", name.c_str(), format.max_bits,
                 LzwFormat::kMostBits);
    return kCompressTooManyBits;
}

CompressResult compress_stream(const LzwChannels& channels, const CompressJob& job) {
    const auto flags = static_cast<char>(job.format.max_bits | (job.format.block_mode ? kBlockModeBit : 0));
    if (job.header && !channels.write(std::string(kMagic) + flags)) return kCompressCannotWrite;
    const LzwTotals totals = lzw_compress(channels, job.format);
    if (totals.outcome != LzwOutcome::kDone) return kCompressCannotWrite;
    if (job.report && !job.to_standard_output) {
        std::fputs("Compression: ", stderr);
        print_ratio(stderr, totals.bytes_in - totals.bytes_out, totals.bytes_in);
    }
    return totals.bytes_out > totals.bytes_in && !job.force ? kCompressNotSmaller : kCompressDone;
}

CompressResult decompress_stream(const LzwChannels& channels, LzwFormat format, const std::string& name) {
    const LzwOutcome outcome = lzw_decompress(channels, format);
    if (outcome != LzwOutcome::kCorrupt) return outcome == LzwOutcome::kDone ? kCompressDone : kCompressCannotWrite;
    log_mesg("decompress_stream", 0, "%s: corrupt input\n", name.c_str());
    return kCompressCorrupt;
}

/// Runs the job from `in` to `out`, and closes `out`.
CompressResult transfer(al_stream& in, const std::string& name, StreamPtr out, LzwFormat format,
                        const CompressJob& job) {
    const LzwChannels channels{
        .read = [&](std::span<char> buffer) { return std::max<int64_t>(sread(buffer.data(), buffer.size(), in), 0); },
        .write = [&](std::string_view bytes) { return sputs(bytes, *out) >= 0; },
        .listing = job.debug ? stderr : nullptr};
    const CompressResult result =
        job.uncompress ? decompress_stream(channels, format, name) : compress_stream(channels, job);
    if (in.failed()) return report_read_error(name);
    if (sclose(out) == 0 && result != kCompressCannotWrite) return result;
    log_mesg("logerr", 0, "An error occured when writing to output stream\n");
    return kCompressCannotWrite;
}

StreamPtr open_standard_stream(int descriptor, const char* mode, const char* name) {
    auto copy = platform::duplicate(descriptor);
    StreamPtr stream = copy ? sdopen(copy->release(), mode) : nullptr;
    if (!stream) log_mesg("process_compress_filelist", 0, "Failed to open input stream %s.\n", name);
    return stream;
}

void remove_or_log(const char* area, const std::string& path) {
    if (al_remove(path) != 0) log_mesg(area, 0, "Failed to remove file: %s\n", path.c_str());
}

/// Lets the output take the input's place.
CompressResult copystat(const std::string& input, const std::string& output, bool report) {
    const auto status = al_stat(input);
    if (!status) {
        log_mesg("copystat", 0, "Cannot get file statistics on: %s\n", input.c_str());
        return kCompressNotRegular;
    }
    if (!status->is_regular()) {
        if (report) std::fprintf(stderr, "%s:  -- not a regular file: unchanged\n", input.c_str());
        return kCompressNotRegular;
    }
    if (status->links > 1) {
        if (report) std::fprintf(stderr, "%s:  -- has %u other links: unchanged\n", input.c_str(), status->links - 1);
        return kCompressHasLinks;
    }
    if (const auto file = platform::open_file(output); !file || !platform::sync_file(file->number()))
        return kCompressCannotWrite;
    if (al_chmod(output, status->mode & ~FileStatus::kTypeMask) != 0) {
        log_mesg("copystat", 0, "Changing file permssions failed on: %s\n", output.c_str());
    }
    al_utime(output, status->accessed, status->modified);
    unfinished_output = nullptr;
    remove_or_log("copystat", input);
    if (report) std::fprintf(stderr, " -- replaced with %s\n", output.c_str());
    return kCompressDone;
}

/// Null also for another name of the input, which opening would empty.
StreamPtr open_twin(al_stream& in, const std::string& output) {
    const auto source = sfstat(in), existing = al_stat(output);
    if (source && existing && source->is_same_file(*existing)) return nullptr;
    StreamPtr out = sopen_path(output, "wb", kBufferSize);
    // While it is written, the twin of a private file is private too.
    constexpr uint32_t kOwnerAccess = 0600, kAnyAccess = 0666;
    if (out && source && (!existing || existing->is_regular())) {
        al_chmod(output, (source->mode & kAnyAccess) | kOwnerAccess);
    }
    return out;
}

CompressResult write_twin(al_stream& in, const std::string& input, LzwFormat format, const CompressJob& job) {
    const std::string output =
        job.uncompress ? input.substr(0, input.size() - kSuffix.size()) : input + std::string(kSuffix);
    if (job.may_overwrite && platform::file_exists(output) && !job.may_overwrite(output)) return kCompressDone;
    StreamPtr out = open_twin(in, output);
    if (!out) {
        log_mesg("parse_compress_arguments", 0, "Could not open %s. Skipping file\n", output.c_str());
        return kCompressCannotWrite;
    }
    unfinished_output = output.c_str();
    if (job.report) std::fprintf(stderr, "%s: ", input.c_str());

    CompressResult result = transfer(in, input, std::move(out), format, job);
    if (result == kCompressDone && !job.debug) result = copystat(input, output, job.report);
    if (result == kCompressNotSmaller && job.report) std::fputs(" -- file unchanged\n", stderr);
    if (result != kCompressDone) remove_or_log("compress", output);
    unfinished_output = nullptr;
    return result;
}

CompressResult process_stream(al_stream& in, const std::string& name, const CompressJob& job) {
    LzwFormat format = job.format;
    if (job.uncompress && job.header) {
        if (const CompressResult fault = read_header(in, name, format)) return fault;
    }
    // The listing of a compressed file's codes takes the place of its contents, so it must not touch the twin.
    if (!job.to_standard_output && !job.files.empty() && !(job.debug && job.uncompress))
        return write_twin(in, name, format, job);

    StreamPtr out = open_standard_stream(platform::kStandardOutput, "wb", "stdout");
    if (!out) return kCompressCannotOpen;
    if (job.report && !job.files.empty()) std::fprintf(stderr, "%s: ", name.c_str());
    return transfer(in, name, std::move(out), format, job);
}

CompressResult process_file(std::string_view given, const CompressJob& job) {
    if (given.starts_with('"')) given.remove_prefix(1);
    if (given.ends_with('"')) given.remove_suffix(1);
    auto name = al_expand_path_vars(given);
    if (!name) {
        log_mesg("process_compress_filelist", 0, "Unable to expand %s\n", std::string(given).c_str());
        return kCompressCannotOpen;
    }
    if (job.uncompress && !has_suffix(*name)) *name += kSuffix;
    if (!job.uncompress && has_suffix(*name)) {
        log_mesg("open_file", 0, "%s already has .Z suffix -- no change\n", name->c_str());
        return kCompressHasSuffix;
    }
    const StreamPtr in = sopen_path(*name, "rb", kBufferSize);
    if (in) return process_stream(*in, *name, job);
    log_mesg("open_file", 0, "Could not open %s\n", name->c_str());
    return kCompressCannotOpen;
}

}  // namespace

std::optional<CompressJob> compress_parse_flags(std::span<char* const> args) {
    CompressJob job;
    for (size_t at = 1; at < args.size(); ++at) {
        std::string_view letters = args[at];
        if (letters.starts_with("--")) {
            std::fprintf(stderr, "Unknown flag: '%.*s'; ", static_cast<int>(letters.size()), letters.data());
            return std::nullopt;
        }
        if (!letters.starts_with('-')) {
            job.files.emplace_back(letters);
            continue;
        }
        for (letters.remove_prefix(1); !letters.empty() && letters.front() != 'b'; letters.remove_prefix(1)) {
            if (!apply_letter(job, letters.front())) return std::nullopt;
            if (job.request != CompressJob::Request::kWork) return job;
        }
        if (letters.empty()) continue;
        if (letters.size() == 1 && at + 1 == args.size()) {
            std::fputs("Missing maxbits\n", stderr);
            return std::nullopt;
        }
        const int bits = parse_integer<int>(letters.size() > 1 ? letters.substr(1) : args[++at]).value_or(0);
        job.format.max_bits = std::clamp(bits, LzwFormat::kLeastBits, LzwFormat::kMostBits);
    }
    return job;
}

CompressResult process_compress_filelist(const CompressJob& job) {
    if (job.files.empty()) {
        const StreamPtr in = open_standard_stream(platform::kStandardInput, "rb", "stdin");
        return in ? process_stream(*in, "stdin", job) : kCompressCannotOpen;
    }
    for (const std::string& file : job.files) {
        if (const CompressResult fault = process_file(file, job)) return fault;
    }
    return kCompressDone;
}

const char* compress_output_name() {
    return unfinished_output;
}

}  // namespace tarv
