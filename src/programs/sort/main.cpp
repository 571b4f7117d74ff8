// sort sorts, merges or checks text files line by line, with keys of fields and the text support's order.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "env/files/file_locks.h"
#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/system/version.h"
#include "env/users/users.h"
#include "platform/file.h"
#include "platform/process.h"
#include "programs/sort/line_order.h"
#include "programs/sort/sort_files.h"
#include "programs/sort/sort_keys.h"
#include "text/locale.h"
#include "util/short_options.h"

using namespace tarv;

namespace {

// The first size of the read buffer. A full buffer becomes one sorted run, and a line that does
// not fit makes it grow.
constexpr size_t kLineBufferSize = 524288;
constexpr size_t kMergeWidth = 16;
constexpr int kStandardInput = 0, kStandardOutput = 1;
constexpr uint32_t kSymbolicLink = 0120000;  // its type in a file's mode
constexpr uint32_t kNewOutputPermissions = 0600;

void print_text_error(TssErrorKind, std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
}

/// Ends the program with a fatal message, after the temporary files and an unfinished output are gone.
class Sorter {
public:
    // In merge mode the indices below the operands' count stand for the operands.
    explicit Sorter(const SortSettings& settings)
        : settings_(settings),
          order_(settings),
          temporaries_(settings.merge ? settings.files.size() : 0),
          next_temporary_(settings.merge ? settings.files.size() : 0) {}

    int run();

private:
    [[noreturn]] void fail(const char* message, int status, const std::string& name = {});

    std::optional<LineReader> open_input(const std::string& name);
    SortOutput open_output();
    void finish_output(SortOutput& output);

    void read_and_sort();
    void write_run(std::string_view lines);
    void merge(std::vector<std::string> names, std::vector<bool> temporary, std::vector<size_t> indices);
    void merge_batch(std::span<const std::string> names, SortOutput& output);
    void check_file(const std::string& name);

    const SortSettings& settings_;
    LineOrder order_;
    SortTemporaries temporaries_;
    size_t next_temporary_;
    std::vector<size_t> runs_;
    // True while the whole input fits the buffer; write_run() then writes the output itself. The
    // first full buffer sets it false, and the runs go to temporary files.
    bool final_run_ = true;
    // An input that cannot be opened marks this and the work goes on; fail() exits with a status
    // of its own.
    int status_ = 0;
    // Holds a name only until the rename, so that fail() removes an unfinished draft and not a
    // finished output.
    std::optional<std::string> draft_;  // the output being written, beside its final name
    std::string replaced_;              // the file that the draft replaces
};

// std::exit() does not destroy the Sorter in main(), so the files are removed here by hand before
// it.
void Sorter::fail(const char* message, int status, const std::string& name) {
    temporaries_.remove_all();
    if (draft_) (void)platform::remove_file(*draft_);
    std::fprintf(stderr, "%s%s.\n", message, name.c_str());
    std::exit(status);
}

// Gives nothing for a file that cannot be opened; the callers then pass over it, and run() returns
// the status set here.
std::optional<LineReader> Sorter::open_input(const std::string& name) {
    if (name == "-") return LineReader(kStandardInput, false);
    platform::Result<platform::Descriptor> file = platform::open_file(name);
    if (!file) {
        std::fprintf(stderr, "Cannot open %s.\n", name.c_str());
        status_ = kSortReadError;
        return std::nullopt;
    }
    return LineReader(file->release(), true);
}

// The output is written beside its name and renamed at the end, so that an input that is also the output is read
// whole, and an interrupt leaves it as it was.
SortOutput Sorter::open_output() {
    if (!settings_.output) return SortOutput(kStandardOutput);
    // A device or a pipe cannot be replaced by a rename, nor lies a draft beside it: it is written as it is.
    const platform::Result<platform::FileStatus> existing = platform::file_status(*settings_.output);
    if (existing && !existing->is_regular()) {
        platform::Result<platform::Descriptor> file = platform::open_file(
            *settings_.output, {.access = platform::Access::kWrite, .truncate = true, .permissions = 0600});
        if (!file) fail("Cannot create ", kSortCannotCreate, *settings_.output);
        return SortOutput(file->release());
    }
    // A symbolic link stays one: what it points to is replaced.
    replaced_ = *settings_.output;
    if (const auto link = platform::link_status(replaced_);
        link && (link->mode & platform::FileStatus::kTypeMask) == kSymbolicLink) {
        if (platform::Result<std::string> target = platform::canonical_path(replaced_)) replaced_ = *target;
    }
    // The draft gets the permissions that the output has; a new output is its owner's alone, as the temporary files.
    const std::string draft = replaced_ + ".srt" + std::to_string(platform::process_id());
    // The mask keeps the permission bits and drops the file type: 0100644 becomes 0644.
    const uint32_t permissions = existing ? existing->mode & 07777 : kNewOutputPermissions;
    // Exclusive, so a file that already has the draft's name is not overwritten but ends the
    // program.
    platform::Result<platform::Descriptor> file = platform::open_file(
        draft, {.access = platform::Access::kWrite, .create = true, .exclusive = true, .permissions = permissions});
    if (!file) fail("Cannot create ", kSortCannotCreate, *settings_.output);
    // Set once more because the process's umask can take bits away from those given at creation.
    if (existing && !platform::set_permissions(file->number(), permissions)) {
        fail("Cannot create ", kSortCannotCreate, *settings_.output);
    }
    draft_ = draft;
    SortTemporaries::set_draft(draft);
    return SortOutput(file->release());
}

void Sorter::finish_output(SortOutput& output) {
    // Data may still wait in the output, so a write error can show up only here. The rename must
    // come after this, or a cut-off draft would take the final name.
    const bool written = settings_.output ? output.close() : output.flush();
    if (!written) fail("Write error", kSortWriteError);
    if (draft_) {
        if (!platform::rename_file(*draft_, replaced_)) fail("Cannot create ", kSortCannotCreate, *settings_.output);
        draft_.reset();
    }
}

// Sorts the lines of the text and writes them to the output or to a new run. The text must be
// empty or end in a newline, since a missing one makes npos + 1 = 0 and the split starts over. The
// lines are views into the caller's buffer, which must not change before they are written.
void Sorter::write_run(std::string_view text) {
    std::vector<std::string_view> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at) + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    const size_t n = lines.size(), keys = order_.key_count();
    std::vector<LineOrder::KeySpan> spans(n * keys);
    for (size_t i = 0; i < n; ++i) order_.prepare(lines[i], spans.data() + i * keys);
    // Heap sort of the line numbers, positions counted from 1.
    std::vector<uint32_t> heap(n);
    for (size_t i = 0; i < n; ++i) heap[i] = static_cast<uint32_t>(i);
    const auto compare = [&](size_t x, size_t y) {
        const uint32_t a = heap[x - 1], b = heap[y - 1];
        return order_.compare(lines[a], spans.data() + a * keys, lines[b], spans.data() + b * keys);
    };
    // Restores the heap below position i, with m as its last position. The children of i are 2i
    // and 2i + 1, and a parent must not sort before its child, so the line that sorts last rises
    // to the top.
    const auto sift_down = [&](size_t i, size_t m) {
        while (2 * i <= m) {
            size_t j = 2 * i;
            if (j + 1 <= m && compare(j, j + 1) <= 0) ++j;
            if (compare(i, j) >= 0) break;
            std::swap(heap[i - 1], heap[j - 1]);
            i = j;
        }
    };
    for (size_t i = n / 2; i >= 1; --i) sift_down(i, n);
    // The greatest line goes behind the shrinking heap, so the array ends in ascending order.
    // Equal lines may lose their input order.
    for (size_t m = n; m > 1; --m) {
        std::swap(heap[0], heap[m - 1]);
        sift_down(1, m - 1);
    }

    std::optional<SortOutput> output;
    if (final_run_) {
        output = open_output();
    } else {
        std::optional<platform::Descriptor> file = temporaries_.create(next_temporary_);
        if (!file) fail("Cannot create ", kSortCannotCreate, temporaries_.name(next_temporary_));
        output.emplace(file->release());
        runs_.push_back(next_temporary_++);
    }
    for (size_t i = 0; i < n; ++i) {
        const uint32_t line = heap[i];
        // Equal lines are neighbours by now; one that equals its successor is dropped, so the last
        // of them is kept.
        if (settings_.unique && i + 1 < n) {
            const uint32_t next = heap[i + 1];
            if (order_.compare(lines[line], spans.data() + line * keys, lines[next], spans.data() + next * keys) == 0) {
                continue;
            }
        }
        output->write(lines[line]);
    }
    if (final_run_) {
        finish_output(*output);
        runs_.push_back(0);
    } else if (!output->close()) {
        fail("Write error", kSortWriteError);
    }
}

// Fills the buffer file after file, so a run can hold lines of several files. Input that fits is
// sorted straight into the output; otherwise each full buffer becomes a run and the runs are
// merged at the end.
void Sorter::read_and_sort() {
    std::vector<std::string> files = settings_.files;
    if (files.empty()) files.push_back("-");
    std::string buffer(kLineBufferSize, '\0');
    size_t fill = 0;
    for (const std::string& name : files) {
        int descriptor = kStandardInput;
        if (name != "-") {
            platform::Result<platform::Descriptor> file = platform::open_file(name);
            if (!file) {
                std::fprintf(stderr, "Cannot open %s.\n", name.c_str());
                status_ = kSortReadError;
                continue;
            }
            descriptor = file->release();
        }
        while (true) {
            // Checked before each read, as a read into no space would return 0 and look like the
            // end of the file.
            if (fill == buffer.size()) {
                const size_t last = buffer.rfind('\n', fill - 1);
                if (last == std::string::npos) {
                    buffer.resize(2 * buffer.size());  // one line longer than the buffer
                    continue;
                }
                // Must be false before the call, or the run would go to the output.
                final_run_ = false;
                write_run(std::string_view(buffer).substr(0, last + 1));
                // The start of an unfinished line moves to the front. If 8 bytes hold two lines of
                // 2 letters and then 2 letters more, the last newline is at 5: 6 bytes are written
                // and fill becomes 8 - 6 = 2.
                std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(last + 1), buffer.end(), buffer.begin());
                fill -= last + 1;
            }
            const platform::Result<size_t> got =
                platform::read_some(descriptor, {buffer.data() + fill, buffer.size() - fill});
            if (!got) {
                fail("Read error", kSortReadError);
            }
            if (*got == 0) break;
            fill += *got;
        }
        if (descriptor != kStandardInput) al_close(descriptor);
        // The last line of a file keeps its text, and is not joined to the next file's first.
        if (fill > 0 && buffer[fill - 1] != '\n') {
            if (fill == buffer.size()) buffer.resize(2 * buffer.size());
            buffer[fill++] = '\n';
        }
    }
    // Empty input also gets here while final_run_ is true, so a named output is made even if it
    // stays empty. After earlier runs an empty rest adds no run.
    if (final_run_ || fill > 0) write_run(std::string_view(buffer).substr(0, fill));
    if (final_run_) return;
    std::vector<std::string> names;
    for (const size_t run : runs_) names.push_back(temporaries_.name(run));
    merge(std::move(names), std::vector<bool>(runs_.size(), true), runs_);
}

// The three lists run side by side: a file's name, whether it is to be removed after use, and its
// number among the temporaries.
void Sorter::merge(std::vector<std::string> names, std::vector<bool> temporary, std::vector<size_t> indices) {
    size_t i = 0;
    // Batches are taken from the front and each result is added at the end, until at most 16 names
    // are left. Of 40 files, 16 and 16 are merged, then 8 files and 2 results remain for the last
    // merge.
    while (i + kMergeWidth < names.size()) {
        std::optional<platform::Descriptor> file = temporaries_.create(next_temporary_);
        if (!file) fail("Cannot Create ", kSortCannotCreate, temporaries_.name(next_temporary_));
        SortOutput output(file->release());
        merge_batch(std::span(names).subspan(i, kMergeWidth), output);
        if (!output.close()) fail("Write error", kSortWriteError);
        for (size_t j = i; j < i + kMergeWidth; ++j) {
            if (temporary[j]) temporaries_.remove(indices[j]);
        }
        names.push_back(temporaries_.name(next_temporary_));
        temporary.push_back(true);
        indices.push_back(next_temporary_++);
        i += kMergeWidth;
    }
    SortOutput output = open_output();
    merge_batch(std::span(names).subspan(i), output);
    finish_output(output);
    for (size_t j = i; j < names.size(); ++j) {
        if (temporary[j]) temporaries_.remove(indices[j]);
    }
}

void Sorter::merge_batch(std::span<const std::string> names, SortOutput& output) {
    // Each input with the key spans of its current line.
    struct Input {
        // Held by pointer so that the line stays in place when inputs are erased or the vector
        // grows: the spans point into its bytes, and a short string keeps them inside itself.
        std::unique_ptr<LineReader> reader;
        std::vector<LineOrder::KeySpan> spans;
    };
    std::vector<Input> inputs;
    const auto prepare = [&](Input& input) { order_.prepare(input.reader->line, input.spans.data()); };
    for (const std::string& name : names) {
        std::optional<LineReader> reader = open_input(name);
        if (!reader || !reader->next()) continue;
        Input& input = inputs.emplace_back(std::make_unique<LineReader>(std::move(*reader)),
                                           std::vector<LineOrder::KeySpan>(order_.key_count()));
        // Done after the reader has moved to its final place, as the spans must point to the line
        // there.
        prepare(input);
    }
    const auto compare = [&](size_t a, size_t b) {
        return order_.compare(inputs[a].reader->line, inputs[a].spans.data(), inputs[b].reader->line,
                              inputs[b].spans.data());
    };
    // The candidate stays from one line to the next, so that of equal lines the earlier candidate's go first.
    size_t candidate = 0;
    // Moves input k to its next line. At its end the input is erased and those after it shift down
    // by one, so after false the index k no longer means the same input. A candidate at 3 becomes
    // 2 when input 1 goes.
    const auto read_next = [&](size_t k) {
        if (inputs[k].reader->next()) {
            prepare(inputs[k]);
            return true;
        }
        if (inputs[k].reader->read_failed()) status_ = kSortReadError;
        inputs.erase(inputs.begin() + static_cast<std::ptrdiff_t>(k));
        // A candidate that runs out gives way to the first open file.
        if (candidate == k)
            candidate = 0;
        else if (candidate > k)
            --candidate;
        return false;
    };
    while (inputs.size() > 1) {
        if (!settings_.unique) {
            for (size_t k = 0; k < inputs.size(); ++k) {
                if (k != candidate && compare(k, candidate) < 0) candidate = k;
            }
        } else {
            // First drops from input k the lines equal to the candidate's. A smaller line becomes
            // the candidate and the scan starts again, since the inputs passed before were
            // compared with the old one.
            for (size_t k = 0; k < inputs.size();) {
                if (k == candidate) {
                    ++k;
                    continue;
                }
                bool open = true;
                while (open && compare(k, candidate) == 0) open = read_next(k);
                // Input k is gone and the one after it has taken its index, so k stays.
                if (!open) continue;
                if (compare(k, candidate) < 0) {
                    candidate = k;
                    k = 0;
                    continue;
                }
                ++k;
            }
            // The drops can leave a single input; its current line is not written yet, and the
            // code after the loop does that.
            if (inputs.size() < 2) break;
        }
        output.write(inputs[candidate].reader->line);
        read_next(candidate);
    }
    if (!inputs.empty()) {
        LineReader& last = *inputs.front().reader;
        if (settings_.merge && settings_.unique) {
            std::string remembered = last.line;
            output.write(remembered);
            while (last.next()) {
                if (order_.compare(last.line, remembered) == 0) continue;
                output.write(last.line);
                remembered = last.line;
            }
        } else {
            do output.write(last.line);
            while (last.next());
        }
        if (last.read_failed()) status_ = kSortReadError;
    }
    if (!output.flush()) fail("Write error", kSortWriteError);
}

void Sorter::check_file(const std::string& name) {
    std::optional<LineReader> input = open_input(name);
    if (!input || !input->next()) return;
    const char* shown = name == "-" ? "stdin" : name.c_str();
    // A copy, because next() puts another line in input->line.
    std::string previous = input->line;
    while (input->next()) {
        const int order = order_.compare(previous, input->line);
        if (order > 0 || (order == 0 && settings_.unique)) {
            // The line brings its own newline, so the format has none after it.
            std::fprintf(stderr, "%s in file %s.\n%s", order > 0 ? "Disorder" : "Non uniq line", shown,
                         input->line.c_str());
            return;
        }
        if (order < 0) previous = input->line;
    }
    if (input->read_failed()) status_ = kSortReadError;
}

int Sorter::run() {
    if (settings_.merge) {
        // Without operands nothing is read, not even standard input, and no output is opened.
        if (settings_.files.empty()) return 0;
        std::vector<size_t> indices(settings_.files.size());
        for (size_t k = 0; k < indices.size(); ++k) indices[k] = k;
        merge(settings_.files, std::vector<bool>(settings_.files.size(), false), std::move(indices));
    } else if (settings_.check) {
        for (const std::string& name : settings_.files.empty() ? std::vector<std::string>{"-"} : settings_.files) {
            check_file(name);
        }
    } else {
        read_and_sort();
    }
    return status_;
}

}  // namespace

int main(int argc, char** argv) {
    log_set_progname(argv[0], kLogFile | kLogStderr);
    answer_help({argv, static_cast<size_t>(argc)}, print_sort_usage);
    al_display_alloc_symbols();
    if (al_init_user(kUserAnyAccount | kUserReadDataLanguages) != kUserOk) return EXIT_FAILURE;
    // Must come before the Sorter is made: its LineOrder copies the weights and the store mode
    // then and would not see a later change.
    TSSchange_locale("ISO-8859-1", print_text_error);
    if (argc == 2 && (std::string_view(argv[1]) == "-V" || std::string_view(argv[1]) == "-v")) {
        print_version();
        return EXIT_SUCCESS;
    }
    SortSettings settings;
    if (const std::optional<int> status = read_sort_command_line({argv + 1, static_cast<size_t>(argc - 1)}, settings)) {
        return *status;
    }
    Sorter sorter(settings);
    return sorter.run();
}
