/*
 * Turns the name of a source or include file into an open stream and reads all of it into memory,
 * or ends the compilation. A plain name is tried first as an F_SRC component and then as a path.
 * Before the text is read, the output named in the options is compared with the file that was
 * found, so that the compilation stops before it can overwrite its own source. Names in angle
 * brackets go through a separate search that yields only a path.
 */
#include "compiler/scanner/source_files.h"

#include <cerrno>
#include <new>
#include <tuple>
#include <vector>

#include "env/files/file_names.h"
#include "env/files/file_operations.h"
#include "env/files/paths.h"
#include "env/settings/variables.h"
#include "env/streams/stream.h"

namespace tarv::compiler {
namespace {

constexpr std::string_view kSystemPrefix = "zuv_";
constexpr std::string_view kSystemDirectory = "${QRV}/include6.2/";

/// Where file names are cut at 14 characters, "<source>.i" is the source itself.
constexpr size_t kShortestCutName = 14;

std::string source_component(std::string_view name) {
    return "{nofdlog}F_SRC:" + std::string(name);
}

// A name with a directory separator is never a component. For names in 'i' the digits are tried
// downwards: with variant '2', "iabc" is looked up as iabc2, iabc1 and iabc0. A variant below '0'
// finds nothing.
StreamPtr open_component(const std::string& name, char variant) {
    if (al_first_separator(name) != std::string_view::npos) return nullptr;
    if (!name.starts_with('i')) return sopen(source_component(name), "r");
    for (char digit = variant; digit >= '0'; --digit) {
        if (StreamPtr stream = sopen(source_component(name + digit), "r")) return stream;
    }
    return nullptr;
}

/// The size of an open file, or -1.
int64_t size_of(al_stream& stream) {
    if (const auto status = sfstat(stream); status && status->is_directory()) {
        errno = EISDIR;
        return -1;
    }
    // The size is the offset of the end. The second seek goes back, or the read that follows would
    // start there.
    const int64_t size = sseek(stream, 0, SEEK_END);
    return size >= 0 && sseek(stream, 0, SEEK_SET) == 0 ? size : -1;
}

/// Remote files have no device number, so everything else must agree.
bool is_same_file(const FileStatus& a, const FileStatus& b) {
    // std::tie keeps references, so the lambda must take its argument by reference; a copy would
    // be gone before the comparison.
    const auto identity = [](const FileStatus& s) { return std::tie(s.inode, s.mode, s.size, s.modified, s.changed); };
    return identity(a) == identity(b);
}

/// The name of an object may be a component, which lies somewhere else than the name reads.
std::optional<FileStatus> output_status(const CompileOptions& options) {
    const std::string& name = options.output_name;
    if (options.output != CompileOptions::Output::kObject || is_remote_name(name)) return stream_stat(name);
    return stream_stat_with_explode("{nolog}{nofdlog}F_OBJ:" + name);
}

}  // namespace

SourceText SourceFiles::src_read_file(const std::string& name, char variant) {
    StreamPtr stream = open_component(name, variant);
    // The name is asked for before the next sopen. Without a component it stays the given one.
    SourceText source{stream ? sopen_last_name() : name, {}};
    if (!stream) stream = sopen("{nolog}" + name, "r");
    const int64_t size = stream ? size_of(*stream) : -1;
    if (size < 0) {
        diagnostics_.system_error(name);
        diagnostics_.compile_fatal("Can't open input file '%s'", source.path.c_str());
    }
    src_check_overwrite(source.path);

    try {
        // With room for the newline that the scanner puts in front, so that the text is never copied.
        source.contents.reserve(static_cast<size_t>(size) + 1);
        source.contents.resize(size);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        diagnostics_.system_error(name);
        diagnostics_.compile_fatal("Can't read input file '%s'", source.path.c_str());
    }
    if (sread(source.contents.data(), size, *stream) != size) {
        diagnostics_.system_error(name);
        diagnostics_.compile_fatal("Can't read input file '%s'", source.path.c_str());
    }
    return source;
}

std::string SourceFiles::open_include_file(const std::string& name) {
    std::vector<std::string> candidates;
    for (const std::string& directory : options_.include_directories) {
        candidates.push_back("{nolog}" + directory + "/" + name);
    }
    // "zuv_abc" becomes the component "ittzuvabc0"; other names are looked up unchanged.
    candidates.push_back(
        source_component(name.starts_with(kSystemPrefix) ? "ittzuv" + name.substr(kSystemPrefix.size()) + "0" : name));

    // Kept without the {nolog} prefix, since it is also the answer when nothing opens.
    std::string last = std::string(kSystemDirectory) + name;
    candidates.push_back("{nolog}" + last);
    if (al_getenv_nonempty("QRV_REM")) {
        last = "${QRV_REM}!" + last;
        candidates.push_back("{nolog}" + last);
    }
    // The order of the candidates decides, as the first that opens wins. The stream serves only as
    // a test and is not kept.
    for (const std::string& candidate : candidates) {
        if (sopen(candidate, "r")) return sopen_last_name();
    }
    return al_expand_path_vars(last).value_or(last);
}

void SourceFiles::src_check_overwrite(const std::string& source_path) const {
    const std::string& output_path = options_.output_name;
    if (output_path.empty()) return;
    const auto output = output_status(options_);
    const auto source = stream_stat(source_path);
    const bool may_be_cut =
        options_.output == CompileOptions::Output::kListing && al_base_name(source_path).size() >= kShortestCutName;
    // When both files have a status, that alone decides. The names count only when one of them has
    // none.
    if (output && source ? is_same_file(*output, *source) : output_path == source_path || may_be_cut) {
        diagnostics_.abandon(
            formatted("Object '%s' would overwrite source '%s'", output_path.c_str(), source_path.c_str()));
    }
}

}  // namespace tarv::compiler
