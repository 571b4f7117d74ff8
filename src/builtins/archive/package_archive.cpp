/*
 * Packs files and directory trees into one archive, unpacks such an archive, or lists it, as the
 * options of a command line ask. An archive is a header of three text lines followed by entries,
 * each a few text lines and then its raw data with nothing in between, so a reader has to consume
 * exactly the stated size to find the next entry. Packing first collects all entries and then
 * writes them, because the header holds their number. Unpacking and listing share one reading path
 * and differ in what is done with each entry. A status other than 0 ends the run and becomes the
 * exit status.
 */
#include "builtins/archive/package_archive.h"

#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "env/files/local_files.h"
#include "env/files/paths.h"
#include "env/settings/options.h"
#include "platform/file.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kMaxInputs = 32;
// Both line limits count characters without the newline. A name of 259 characters is read and one
// of 260 is refused.
constexpr size_t kNumberLineMax = 127;
constexpr size_t kNameLineMax = 259;
constexpr size_t kBlockSize = 65536;
constexpr int kTreeDepth = 256;
// The largest size that parse_number can read back from an entry's size line.
constexpr uint64_t kMaxFileSize = UINT32_MAX;
constexpr std::string_view kExtension = ".tolk";

// Bits of the mode word, and of the error report's flags.
constexpr uint32_t kPack = 1, kUnpack = 2, kList = 4;
constexpr unsigned kNewlineBefore = 1, kNewlineAfter = 2;

// These values are written into the archive as an entry's type line, so renumbering them would
// change the format.
enum EntryType { kDirectoryEntry = 1, kFileEntry = 2, kLinkEntry = 3 };

// One item to pack. The size stays 0 for directories and links, so that the total in the header
// counts the data of files alone.
struct Entry {
    std::string path;
    EntryType type;
    uint64_t size = 0;
};

// Drops the result of fclose, and with it a failed last write. The paths that finish writing a
// file therefore release the pointer and close it themselves.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Null for a code without a text of its own. The caller then prints errno, and leaves out the
// path.
const char* message_of(int code) {
    switch (code) {
        case 2: return "Error: Unrecognized format of input file ";
        case 3: return "Error: failure during read from file ";
        case 4: return "Error: failure during write to file ";
        case 5: return "Error: failed to open output file ";
        case 7: return "Error: Could not overwrite existent file ";
        case 8: return "Error: Out of memory.";
        case 10: return "Error: Could not read/resolve symbolic link ";
        case 11: return "Error: failed to write file ";
        case 12: return "Error: Could not create symbolic link ";
        case 13: return "Error: Could not remove ";
        default: return nullptr;
    }
}

/// Writes the message of a code, with the path when there is one, and returns the code as the exit status.
int report(int code, unsigned flags, const std::string* path = nullptr) {
    // Kept before the flushes and writes below, which may change errno.
    const int error = errno;
    // Standard output goes first, so that a progress line still in its buffer appears ahead of the
    // error. Such a line has no newline yet, which is why callers in the middle of an entry ask
    // for kNewlineBefore.
    std::fflush(stdout);
    std::fflush(stderr);
    if (flags & kNewlineBefore) std::fputc('\n', stderr);
    const char* message = message_of(code);
    if (message) {
        std::fputs(message, stderr);
        if (code == 11)
            std::fprintf(stderr, "%s to archive", path ? ("'" + *path + "'.").c_str() : "");
        else if (path)
            std::fprintf(stderr, "'%s'.", path->c_str());
    } else {
        std::fprintf(stderr, "Error: unknown error (errno=%d).", error);
    }
    if (flags & kNewlineAfter) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    return code;
}

// Splits at either kind of slash and keeps empty parts. The loop also runs with start at the very
// end, so "a/b/" gives "a", "b" and an empty part, and an empty name gives one empty part.
std::vector<std::string_view> components(std::string_view name) {
    std::vector<std::string_view> parts;
    for (size_t start = 0; start <= name.size();) {
        const size_t end = std::min(name.find_first_of("/\\", start), name.size());
        parts.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Compares whole components: "a/../b" is caught, while "a..b" and "..." pass.
bool has_parent_component(std::string_view name) {
    for (const std::string_view part : components(name)) {
        if (part == "..") return true;
    }
    return false;
}

// Covers both kinds of slash and a drive such as "C:x", whatever system the archive came from. The
// colon test looks at the second character alone, so "a:b" counts as absolute too.
bool is_absolute(std::string_view name) {
    return !name.empty() && (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'));
}

std::string with_slashes(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    return out;
}

/// Without a leading "." and the separators after it, and without trailing separators.
std::string normalised_filter(std::string_view path) {
    // "./a/b/" becomes "a/b", while "." and "./" become empty, which extract takes as no filter at
    // all.
    std::string out = with_slashes(path);
    if (!out.empty() && out[0] == '.') {
        out.erase(0, 1);
        out.erase(0, out.find_first_not_of('/'));
    }
    while (!out.empty() && out.back() == '/') out.pop_back();
    return out;
}

/// A stored name as a filter sees it and as it is unpacked then: without a leading "." and the one separator after it.
std::string_view filtered_name(std::string_view stored) {
    if (stored.starts_with('.')) {
        stored.remove_prefix(1);
        if (stored.starts_with('/')) stored.remove_prefix(1);
    }
    return stored;
}

// Lets "./x.tolk" and "x.tolk" compare as the same file when collect looks for the archive among
// what it has found.
std::string_view without_dot_slash(std::string_view name) {
    if (name.starts_with("./")) name.remove_prefix(2);
    return name;
}

enum class LineRead { kOk, kEnd, kTooLong };

/// A line without its newline. A number line longer than `limit` leaves its rest for the next read; a longer name
/// line is refused.
LineRead read_line(std::FILE* archive, size_t limit, bool refuse_longer, std::string& line) {
    // The newline is tested before the length, so a line of exactly `limit` characters is whole. A
    // last line without a newline is still a line, and an empty line is kOk: kEnd means that not
    // one character was left.
    line.clear();
    for (int c; (c = std::fgetc(archive)) != EOF;) {
        if (c == '\n') return LineRead::kOk;
        if (line.size() == limit) {
            if (refuse_longer) return LineRead::kTooLong;
            // One character of push-back is all that the C library guarantees, and all that is
            // needed here.
            std::ungetc(c, archive);
            return LineRead::kOk;
        }
        line += static_cast<char>(c);
    }
    return line.empty() ? LineRead::kEnd : LineRead::kOk;
}

// Takes a whole decimal number that fits 32 bits, with blanks around it and a carriage return at
// its end allowed. " 12 \r" gives 12, while "12x", "-1", an empty text and 4294967296 give
// nothing.
std::optional<uint32_t> parse_number(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

/// Copies exactly `size` bytes. The status of the side that failed, or 0.
int copy_bytes(std::FILE* from, std::FILE* to, uint64_t size, int read_fault, int write_fault) {
    // The block is no larger than the data, so small files cost little, and `wanted` cannot exceed
    // it. A size of 150000 is copied as 65536, 65536 and 18928 bytes, and a size of 0 reads
    // nothing.
    std::vector<char> block(static_cast<size_t>(std::min<uint64_t>(size, kBlockSize)));
    while (size > 0) {
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(size, kBlockSize));
        if (std::fread(block.data(), 1, wanted, from) != wanted) return read_fault;
        // Without a destination the bytes are read and dropped. That is how an entry is passed
        // over.
        if (to && std::fwrite(block.data(), 1, wanted, to) != wanted) return write_fault;
        size -= wanted;
    }
    return 0;
}

// State of one run. The options fill the first fields, check_inputs derives archive_name_ and
// target_ from them, and unpack_or_list derives filter_, so the methods depend on being called in
// the order that run follows.
class Archiver {
public:
    int run(int argc, char** argv);

private:
    int check_inputs();
    int pack();
    int collect(const std::string& input, std::vector<Entry>& entries);
    int write_entry(std::FILE* archive, const Entry& entry);
    int unpack_or_list();
    int read_entries(std::FILE* archive, uint32_t version, uint32_t count);
    int extract(std::FILE* archive, const std::string& name, EntryType type, uint32_t size);

    uint32_t mode_ = 0;
    uint32_t force_ = 0;
    std::vector<std::string> inputs_;
    // Set by the callback for -i, which has no result of its own to stop the parsing with. Run
    // looks at it once parsing is over, and later inputs are ignored without a second message.
    bool input_refused_ = false;
    // The archive to write when packing, and the directory to unpack into when unpacking.
    std::string output_;
    std::string only_;
    std::string except_;
    std::string archive_name_;
    // Filled for unpacking alone. Listing leaves it empty and writes no file.
    std::string target_;
    std::string filter_;
};

int Archiver::run(int argc, char** argv) {
    const ActionWithArgument add_input{[this](std::string_view name) {
        if (input_refused_) return;
        if (inputs_.size() == kMaxInputs) {
            std::fprintf(stderr, "Error: Maximum number (%zu) of input files/directories reached\n", kMaxInputs);
            input_refused_ = true;
        } else if (!inputs_.empty() && equal_ignoring_case(inputs_.back(), name)) {
            // Only the input just before counts as a repeat, in any case of its letters: -i x -i y -i x is accepted.
            std::fprintf(stderr, "Error: Duplicate entry (%s) specified in input list\n", std::string(name).c_str());
            input_refused_ = true;
        } else {
            inputs_.emplace_back(name);
        }
    }};
    const Option options[] = {
        {"p", SetBits{&mode_, kPack}},
        {"u", SetBits{&mode_, kUnpack}},
        {"l", SetBits{&mode_, kList}},
        {"i", add_input},
        {"o", &output_},
        {"m", &only_},
        {"s", &except_},
        {"f", SetBits{&force_, 1}},
    };
    const int first = al_parse_args({argv, static_cast<size_t>(argc)}, options);
    if (first < 0 || input_refused_) return kTolkUsage;
    // Each mode is one bit, so -p with -u gives 3, which has two bits set. The same option given
    // twice still sets one bit and passes.
    if (std::popcount(mode_) > 1) {
        std::fputs("Error: Conflicting arguments provided.\n", stderr);
        return kTolkUsage;
    }
    if (first < argc) {
        std::fprintf(stderr, "Error: unexpected argument '%s' (see --help)\n", argv[first]);
        return kTolkUsage;
    }
    // Packing is the default. This has to come before the checks below, which compare mode_ with a
    // single mode.
    if (mode_ == 0) mode_ = kPack;
    if (inputs_.empty()) {
        std::fputs("Error: no input given with -i (see --help)\n", stderr);
        return kTolkUsage;
    }
    if (mode_ == kPack && output_.empty()) {
        std::fputs("Error: packing needs the archive's name after -o (see --help)\n", stderr);
        return kTolkUsage;
    }
    // From here on, unpacking and listing may rely on inputs_[0] being the only input.
    if (mode_ != kPack && inputs_.size() > 1) {
        std::fputs("Error: more that one input file specified\n", stderr);
        return kTolkUsage;
    }
    if (const int status = check_inputs()) return status;
    return mode_ == kPack ? pack() : unpack_or_list();
}

// Looks at everything that can be refused before an archive is opened. Inputs are tested first,
// then the target directory, and then the archive's name and the filters.
int Archiver::check_inputs() {
    for (const std::string& input : inputs_) {
        if (input.find_first_of("?*") != std::string::npos) {
            std::fputs("Error: wildcards are not allowed\n", stderr);
            return kTolkUsage;
        }
        if (!al_stat(input)) {
            std::fprintf(stderr, "%s: Could not access '%s'\n", std::strerror(errno), input.c_str());
            return kTolkNotAccessible;
        }
        if (mode_ == kPack && is_absolute(input)) {
            std::fprintf(stderr, "Error: absolute paths (%s) are not allowed\n", input.c_str());
            return kTolkUsage;
        }
        // Stored names stay inside the directory they are unpacked into.
        if (mode_ == kPack && has_parent_component(input)) {
            std::fprintf(stderr, "Error: paths with '..' (%s) are not allowed\n", input.c_str());
            return kTolkUsage;
        }
    }
    if (mode_ != kPack) {
        if (is_directory(inputs_[0])) {
            std::fprintf(stderr, "Error: \"%s\" is not a file.\n", inputs_[0].c_str());
            return kTolkUsage;
        }
        if (mode_ == kUnpack) {
            if (output_.empty()) {
                const platform::Result<std::string> current = platform::current_directory();
                if (!current) {
                    std::fputs("Error: Unable to get current working directory\n", stderr);
                    return kTolkNoDirectory;
                }
                target_ = *current;
            } else {
                target_ = output_;
            }
            // The target directory has to exist already. Unpacking creates directories below it,
            // but not the target itself.
            if (!al_stat(target_)) {
                std::fprintf(stderr, "%s: Could not access '%s'\n", std::strerror(errno), target_.c_str());
                return kTolkNotAccessible;
            }
            if (!is_directory(target_)) {
                std::fputs("Error: Could not unpack to file.\n", stderr);
                return kTolkUsage;
            }
        }
    }
    archive_name_ = mode_ == kPack ? output_ : inputs_[0];
    if (mode_ == kPack && !force_ && al_access(archive_name_, kAccessReadWrite) == 0) {
        std::fprintf(stderr, "File \"%s\" already exists.\n", archive_name_.c_str());
        return kTolkExists;
    }
    // Filters belong to unpacking. As the run ends here otherwise, listing can count on an empty
    // filter_ and shows every entry.
    if ((!only_.empty() || !except_.empty()) && mode_ != kUnpack) {
        std::fputs("Illegal option -s or -m ignored.\n", stderr);
        return kTolkUsage;
    }
    if (!only_.empty() && !except_.empty()) {
        std::fputs("Options -s and -m are mutual exclusive.\n", stderr);
        return kTolkUsage;
    }
    if (!archive_name_.ends_with(kExtension)) {
        std::fprintf(stderr, "Error: File \"%s\" should have .tolk extension\n", archive_name_.c_str());
        return kTolkUsage;
    }
    return kTolkOk;
}

int Archiver::collect(const std::string& input, std::vector<Entry>& entries) {
    const std::optional<platform::FileStatus> status = al_stat(input);
    if (!status) {
        std::fprintf(stderr, "%s: Could not access '%s'\n", std::strerror(errno), input.c_str());
        return kTolkNotAccessible;
    }
    // A path with any forward slash is split at forward slashes alone. Backslashes separate only
    // in a path that has no other kind.
    const char separator = input.find('/') != std::string::npos ? '/' : '\\';
    // Skips the slash of a leading "./", which would otherwise yield an entry for "." itself.
    const size_t skip = input.starts_with(std::string(".") + separator) ? 2 : 0;
    for (size_t at = input.find(separator, skip); at != std::string::npos; at = input.find(separator, at + 1)) {
        // Parents go in ahead of what they contain: "a/b/c.txt" yields the directories "a" and
        // "a/b" and then the file. Unpacking without a filter relies on this, because it opens a
        // file without creating its directory. Inputs that share parents repeat these entries,
        // which does no harm, as extract accepts a directory that exists.
        entries.push_back({input.substr(0, at), kDirectoryEntry});
    }
    if (!is_directory(input)) {
        entries.push_back({input, kFileEntry, static_cast<uint64_t>(status->size)});
        return kTolkOk;
    }
    entries.push_back({input, kDirectoryEntry});
    const auto tree = find_files_recursive(input, kTreeDepth);
    if (!tree) {
        std::fprintf(stderr, "%s: Could not open directory '%s'\n", std::strerror(errno), input.c_str());
        return kTolkNotAccessible;
    }
    for (const DirectoryEntry& found : *tree) {
        if (found.type == kEntryDirectory) {
            entries.push_back({found.name, kDirectoryEntry});
        } else if (found.type == kEntryFile) {
            // The archive never holds itself. Names are compared as they are, as this file system tells two
            // names apart by the case of their letters.
            if (without_dot_slash(found.name) == without_dot_slash(archive_name_)) continue;
            entries.push_back({found.name, kFileEntry, static_cast<uint64_t>(found.size)});
        } else {
            // Whatever is neither a directory nor a file is entered as a link. write_entry refuses
            // that type, so one such item in the tree ends the packing.
            entries.push_back({found.name, kLinkEntry});
        }
    }
    return kTolkOk;
}

int Archiver::write_entry(std::FILE* archive, const Entry& entry) {
    if (entry.type == kDirectoryEntry) {
        // The three lines are path, size and type, so the directory "a" is written as "a", "0" and
        // "1". No progress line is open at this point, hence no newline before the error.
        return std::fprintf(archive, "%s\n%u\n%d\n", entry.path.c_str(), 0u, kDirectoryEntry) < 0
                   ? report(kTolkWrite, kNewlineAfter, &archive_name_)
                   : kTolkOk;
    }
    std::printf("%-40s", entry.path.c_str());
    if (entry.type != kFileEntry) {
        std::fflush(stdout);
        std::fprintf(stderr, "Error: Type of %s is unknown\n", entry.path.c_str());
        return kTolkUnknownKind;
    }
    // Sizes are 32 bits in the archive.
    if (entry.size > kMaxFileSize) return report(kTolkArchiveWrite, kNewlineBefore | kNewlineAfter, &entry.path);
    const File file(std::fopen(entry.path.c_str(), "rb"));
    if (!file) return report(kTolkOpenOutput, kNewlineBefore | kNewlineAfter, &entry.path);
    if (std::fprintf(archive, "%s\n%u\n%d\n", entry.path.c_str(), static_cast<uint32_t>(entry.size), kFileEntry) < 0) {
        return report(kTolkArchiveWrite, kNewlineBefore | kNewlineAfter, &entry.path);
    }
    // Copies the size that was collected, not what the file holds by now. A file that has grown is
    // cut at that size, and one that has shrunk is a read failure, so the size line just written
    // stays true for a finished entry.
    if (const int fault = copy_bytes(file.get(), archive, entry.size, kTolkRead, kTolkArchiveWrite)) {
        return report(fault, kNewlineBefore | kNewlineAfter, &entry.path);
    }
    std::printf(" packed\n");
    return kTolkOk;
}

int Archiver::pack() {
    std::vector<Entry> entries;
    entries.reserve(128);
    uint32_t total = 0;
    try {
        // Collecting comes before the archive is opened, so a failure here leaves an existing
        // archive untouched even with -f.
        for (const std::string& input : inputs_) {
            if (const int status = collect(input, entries)) return status;
        }
    } catch (const std::bad_alloc&) {
        return kTolkNoMemory;
    }
    // The sum is kept modulo 2^32. Reading requires this header line to be a number but makes no
    // further use of it.
    for (const Entry& entry : entries) total += static_cast<uint32_t>(entry.size);
    File archive(std::fopen(archive_name_.c_str(), "wb"));
    if (!archive) {
        std::fprintf(stderr, "Could not open \"%s\"\n", archive_name_.c_str());
        return kTolkNotAccessible;
    }
    if (std::fprintf(archive.get(), "%d\n%u\n%u\n", 2, total, static_cast<uint32_t>(entries.size())) < 0) {
        return report(kTolkWrite, kNewlineAfter, &archive_name_);
    }
    for (const Entry& entry : entries) {
        if (const int status = write_entry(archive.get(), entry)) {
            std::fprintf(stderr, "Error: failure packing archive %s\n", archive_name_.c_str());
            return status;
        }
    }
    // Buffered data may reach the disk only now, so a full disk can show up here first. The
    // release keeps the deleter from closing the file a second time.
    if (std::fclose(archive.release()) != 0) {
        report(kTolkWrite, kNewlineAfter, &archive_name_);
        std::fprintf(stderr, "Error: failure packing archive %s\n", archive_name_.c_str());
        return kTolkWrite;
    }
    return kTolkOk;
}

// Handles one entry whose text lines have been read, with the archive standing at the first byte
// of its data. Each path that returns kTolkOk has consumed exactly `size` bytes.
int Archiver::extract(std::FILE* archive, const std::string& name, EntryType type, uint32_t size) {
    std::string stored = with_slashes(name);
    std::string target = target_ + "/" + stored;
    bool selected = true;
    if (!filter_.empty()) {
        const std::string_view shortened = filtered_name(stored);
        // A match ends at a component's end: the filter "a/b" takes "a/b" and "a/b/c" but not
        // "a/bc". At most one of -m and -s is given, so an empty only_ means that the filter
        // excludes.
        const bool match =
            shortened.starts_with(filter_) && (shortened.size() == filter_.size() || shortened[filter_.size()] == '/');
        selected = only_.empty() ? !match : match;
        target = target_ + "/" + std::string(shortened);
        const std::string parent = target.substr(0, target.find_last_of('/'));
        // A filter may have passed over the parents' own entries. With -m a/b the entry "a" does
        // not match, so "a" has to be made here before "a/b" can be.
        if (selected && !is_directory(parent)) {
            if (al_make_dirs(parent) < 0) {
                std::fprintf(stderr, "%s: Failed to create intermediate directory '%s'\n", std::strerror(errno),
                             parent.c_str());
                return kTolkNotAccessible;
            }
        }
    }
    const bool unpacking = mode_ == kUnpack;
    if (!selected || !unpacking) {
        if (selected) std::printf("%-40s", name.c_str());
        // Listed and unselected entries are read past all the same, or their data would be taken
        // for the next entry's name.
        if (copy_bytes(archive, nullptr, size, kTolkRead, kTolkRead) != 0) {
            return report(kTolkRead, kNewlineBefore | kNewlineAfter, &archive_name_);
        }
        if (selected && type != kLinkEntry) std::printf("\n");
        return kTolkOk;
    }
    std::printf("%-40s", name.c_str());
    if (type == kDirectoryEntry) {
        // A directory that exists is accepted even without -f, unlike a file.
        if (!is_directory(target)) {
            if (al_make_dirs(target) < 0) {
                std::fprintf(stderr, "%s: Failed to create directory '%s'\n", std::strerror(errno), target.c_str());
                return kTolkNotAccessible;
            }
        }
        // Data stated for a directory is passed over, as listing does, so that both read the same entries.
        if (copy_bytes(archive, nullptr, size, kTolkRead, kTolkRead) != 0) {
            return report(kTolkRead, kNewlineBefore | kNewlineAfter, &archive_name_);
        }
    } else if (type == kFileEntry) {
        // One existing file ends the whole unpacking, and the entries before it stay unpacked.
        if (!force_ && al_access(target, kAccessExists) == 0) {
            return report(kTolkExists, kNewlineBefore | kNewlineAfter, &target);
        }
        File file(std::fopen(target.c_str(), "wb"));
        if (!file) return report(kTolkOpenOutput, kNewlineBefore | kNewlineAfter, &target);
        if (const int fault = copy_bytes(archive, file.get(), size, kTolkRead, kTolkWrite)) {
            // The part written stays, on purpose: an extraction never removes what it has written.
            return report(fault, kNewlineBefore | kNewlineAfter, fault == kTolkRead ? &archive_name_ : &target);
        }
        if (std::fclose(file.release()) != 0) return report(kTolkWrite, kNewlineBefore | kNewlineAfter, &target);
    } else {
        std::fflush(stdout);
        std::fputs("Error: Symbolic links not supported for this platform\n", stderr);
        // A link does not end the unpacking: after the message its data is passed over, and the
        // next entry follows.
        return copy_bytes(archive, nullptr, size, kTolkRead, kTolkRead) != 0
                   ? report(kTolkRead, kNewlineBefore | kNewlineAfter, &archive_name_)
                   : kTolkOk;
    }
    std::printf(" unpacked\n");
    return kTolkOk;
}

// Reads each entry's text lines, checks them and hands the entry to extract, until `count` is
// reached. An archive that ends earlier is a read failure.
int Archiver::read_entries(std::FILE* archive, uint32_t version, uint32_t count) {
    std::string line, name;
    for (uint32_t counted = 0; counted < count;) {
        const LineRead read = read_line(archive, kNameLineMax, true, line);
        if (read == LineRead::kEnd) return report(kTolkRead, kNewlineAfter);
        if (read == LineRead::kTooLong) return report(kTolkFormat, kNewlineAfter, &line);
        name = line;
        while (!name.empty() && (name.back() == ' ' || name.back() == '\r' || name.back() == '\n')) name.pop_back();
        // A stored name that leaves the target directory is not one that packing writes.
        if (is_absolute(name) || has_parent_component(name)) {
            return report(kTolkFormat, kNewlineAfter, &name);
        }
        // Nor may it once a filter has taken its leading "." away: ".../x" would become "../x".
        if (!filter_.empty()) {
            const std::string stored = with_slashes(name);
            const std::string_view filtered = filtered_name(stored);
            if (is_absolute(filtered) || has_parent_component(filtered)) {
                return report(kTolkFormat, kNewlineAfter, &name);
            }
        }
        std::optional<uint32_t> numbers[2];
        for (std::optional<uint32_t>& number : numbers) {
            // The size line comes first and the type line second. A longer line leaves its rest to
            // be read as the next one.
            if (read_line(archive, kNumberLineMax, false, line) == LineRead::kEnd) {
                return report(kTolkRead, kNewlineAfter, &name);
            }
            number = parse_number(line);
            if (!number) return report(kTolkFormat, kNewlineAfter, &name);
        }
        const uint32_t size = *numbers[0];
        const uint32_t type = *numbers[1];
        // The range is tested before the cast, so extract meets no type outside the three.
        if (type < kDirectoryEntry || type > kLinkEntry) return report(kTolkFormat, kNewlineAfter, &name);
        // A link has one more line between its type and its data. It is read to reach the data,
        // and its text is not used.
        if (type == kLinkEntry && read_line(archive, kNameLineMax, false, line) == LineRead::kEnd) {
            return report(kTolkRead, kNewlineAfter, &name);
        }
        if (const int status = extract(archive, name, static_cast<EntryType>(type), size)) return status;
        // Version 1 counts files alone, version 2 every entry. A directory "a" with the file "a/b"
        // in it has the count 1 in the first and 2 in the second.
        if (version == 2 || type == kFileEntry) ++counted;
    }
    return kTolkOk;
}

int Archiver::unpack_or_list() {
    // check_inputs has refused the two options together, so this picks the one that was given, or
    // an empty text.
    filter_ = normalised_filter(only_.empty() ? except_ : only_);
    File archive(std::fopen(archive_name_.c_str(), "rb"));
    if (!archive) {
        std::fprintf(stderr, "Could not open \"%s\"\n", archive_name_.c_str());
        return kTolkNotAccessible;
    }
    std::string line;
    std::optional<uint32_t> header[3];
    for (std::optional<uint32_t>& number : header) {
        if (read_line(archive.get(), kNumberLineMax, false, line) == LineRead::kEnd) {
            return report(kTolkRead, kNewlineAfter);
        }
        number = parse_number(line);
        // The first of the three numbers is known by its address. It has to be 1 or 2, while the
        // others may be any 32-bit number at this point.
        const bool version = &number == &header[0];
        if (!number || (version && *number != 1 && *number != 2)) return report(kTolkFormat, kNewlineAfter);
    }
    // Packing yields at least one entry for each input, so it does not write a count of 0.
    if (*header[2] == 0) return report(kTolkFormat, kNewlineAfter);
    const int status = read_entries(archive.get(), *header[0], *header[2]);
    if (status != kTolkOk) {
        std::fprintf(stderr, "Error: failure %s archive %s\n", mode_ == kUnpack ? "unpacking" : "reading",
                     archive_name_.c_str());
    }
    return status;
}

}  // namespace

// Each call builds its own Archiver, so no option or path carries over from one run to the next.
int tolk_main(int argc, char** argv) {
    // The program runs inside the runtime: running out of memory ends the program, not the process.
    try {
        Archiver archiver;
        return archiver.run(argc, argv);
    } catch (const std::bad_alloc&) {
        // By now the stack is unwound, and an archive or file that was open has been closed by its
        // File.
        return report(kTolkNoMemory, kNewlineAfter);
    }
}

}  // namespace tarv
