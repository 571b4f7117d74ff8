/*
 * Turns label dumps into one index file. The dump of the run's own VRC is read first, then those
 * of its ancestors, then an optional ancestor index; their records gather in one set of label
 * groups, from which the tree is built and its bytes written. The order matters, since VRCs are
 * numbered as their headers arrive and earlier layers win when groups merge. Language, package and
 * locale left empty are taken from the first dump, and later headers are compared with them. A
 * failed read or tree build ends the run before the output is touched.
 */
#include "programs/ixlor/build.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "builtins/labels/index_walk.h"
#include "builtins/labels/label_dump.h"
#include "platform/file.h"
#include "programs/ixlor/index_construction.h"
#include "programs/ixlor/index_writer.h"
#include "programs/ixlor/label_groups.h"
#include "text/locale.h"

namespace tarv {
namespace {

// Given to TSSchange_locale. A fatal error ends the process here and does not return to the build;
// the other kinds are printed and the caller goes on. The message is a view, so its length is
// passed to printf.
void ixlor_tss_error(TssErrorKind kind, std::string_view message) {
    const int length = static_cast<int>(message.size());
    switch (kind) {
        case TssErrorKind::kFatal:
            std::fprintf(stderr, "Fatal TSS error: %.*s\n", length, message.data());
            std::exit(EXIT_FAILURE);
        case TssErrorKind::kWarning: std::fprintf(stderr, "TSS warning: %.*s\n", length, message.data()); break;
        default: std::fprintf(stderr, "TSS error of unknown type: %.*s\n", length, message.data()); break;
    }
}

// State of a single run: the VRC table, the groups and the current number only grow, so run() is
// good for one call.
class IndexBuild {
public:
    explicit IndexBuild(BuildOptions options) : options_(std::move(options)) {}

    bool run();

private:
    StreamPtr open_input(const std::string& name, const char* extension) const;
    bool read_dump(const std::string& vrc);
    bool read_ancestor_index();
    bool add_vrc(std::string name, std::string unique_id);
    bool check_header(char language, std::string_view package, std::string_view vrc, std::string_view locale,
                      std::string_view expected_vrc) const;

    // An own copy, because read_dump fills in the fields left empty.
    BuildOptions options_;
    // The position in this table is the VRC number that label records carry.
    std::vector<VrcEntry> vrcs_;
    LabelGroups groups_;
    // Number of the dump being read, 0 for the run's own VRC. It has to equal the position that
    // dump's header takes in vrcs_.
    uint8_t current_vrc_ = 0;
    bool text_started_ = false;
};

// Directories are tried in order and the first that has the file wins; null when none has.
StreamPtr IndexBuild::open_input(const std::string& name, const char* extension) const {
    for (const std::string& directory : options_.directories) {
        StreamPtr input = sopen(directory + "/" + name + extension, "rb");
        if (input) return input;
    }
    return nullptr;
}

bool IndexBuild::add_vrc(std::string name, std::string unique_id) {
    // With 256 entries the numbers 0 to 255 are used up, and one more would not fit in the index's
    // byte.
    if (vrcs_.size() == kMaxVrcs) {
        std::fprintf(stderr, "more than %zu VRCs\n", kMaxVrcs);
        return false;
    }
    vrcs_.push_back({std::move(name), std::move(unique_id)});
    return true;
}

/// Says where a header differs from the run's language, package, VRC or locale, at the first difference; false then.
bool IndexBuild::check_header(char language, std::string_view package, std::string_view vrc, std::string_view locale,
                              std::string_view expected_vrc) const {
    if (std::string_view(&language, 1) != options_.language) {
        std::fprintf(stderr, "incorrect language %.*s\n", 1, &language);
    } else if (package != options_.package) {
        std::fprintf(stderr, "incorrect package %.*s\n", static_cast<int>(package.size()), package.data());
    } else if (vrc != expected_vrc) {
        std::fprintf(stderr, "incorrect VRC %.*s\n", static_cast<int>(vrc.size()), vrc.data());
    } else if (locale != options_.locale) {
        std::fprintf(stderr, "incorrect TssLocale %.*s\n", static_cast<int>(locale.size()), locale.data());
    } else {
        return true;
    }
    return false;
}

bool IndexBuild::read_dump(const std::string& vrc) {
    StreamPtr dump = open_input(vrc, ".lab");
    if (!dump) {
        std::fprintf(stderr, "could not read label dump file for VRC \"%s\"\n", vrc.c_str());
        return false;
    }
    const auto header = [&](const DumpHeader& h) {
        // After the first dump these fields are set, so each later header is compared with the
        // first one's values.
        if (options_.language.empty()) options_.language = std::string(1, h.language);
        if (options_.package.empty()) options_.package = h.package;
        if (options_.locale.empty()) options_.locale = h.locale;
        // The locale may be known only from the first header, so it is switched here, and only
        // once.
        if (!text_started_) {
            TSSchange_locale(options_.locale, ixlor_tss_error);
            text_started_ = true;
        }
        // A dump that differs is read all the same once said; only the ancestor index is refused for it.
        check_header(h.language, h.package, h.vrc, h.locale, vrc);
        // The table takes the name the header gives, even where it differs from the file name
        // asked for.
        return add_vrc(h.vrc, h.unique_id);
    };
    const auto label = [&](const DumpLabel& l) {
        return groups_.add(
            {l.lookup_key, l.context, {l.expired, l.height, l.length, l.offset, l.size, l.weight, current_vrc_}});
    };
    const bool ok = ixlor_read_labeldump_from_stream(*dump, header, label, options_.trace);
    sclose(dump);
    return ok;
}

bool IndexBuild::read_ancestor_index() {
    StreamPtr index = open_input(options_.ancestor_index, ".idx");
    if (!index) {
        std::fprintf(stderr, "could not read label index file for VRC \"%s\"\n", options_.ancestor_index.c_str());
        return false;
    }
    // The index numbers its VRCs from 0, and they are appended after those of the dumps. With two
    // ancestors the dumps hold 0, 1 and 2, so the index's VRC 0 becomes 3.
    const size_t first_number = options_.ancestors.size() + 1;
    IndexWalkCallbacks callbacks;
    callbacks.header = [&](const FileHeader& h) {
        // Unlike for a dump, a difference is returned as a failure here.
        return check_header(h.language, h.package, h.vrc, h.locale, options_.ancestor_index);
    };
    callbacks.vrc = [&](const VrcRecord& vrc, std::string_view unique_id) {
        return add_vrc(vrc.name, std::string(unique_id));
    };
    callbacks.label = [&](const IndexLabel& l) {
        const size_t number = first_number + l.record.vrc;
        // Besides catching a bad number, this keeps the cast below from cutting it, as the table
        // never exceeds 256 entries. The VRC records must have come before the labels.
        if (number >= vrcs_.size()) {
            std::fputs("*** ERROR DETECTED:\tVRC index out of dims\n", stderr);
            return false;
        }
        const LabelRecord& r = l.record;
        // Context 1 lets a key first seen here gather several sizes, and expired 2 makes the label
        // count.
        return groups_.add(
            {l.lookup_key, 1, {2, r.height, r.length, r.offset, r.size, r.weight, static_cast<uint8_t>(number)}});
    };
    const bool ok = ixlor_read_index_from_stream(*index, callbacks, false);
    sclose(index);
    return ok;
}

bool IndexBuild::run() {
    if (!read_dump(options_.vrc)) return false;
    for (const std::string& ancestor : options_.ancestors) {
        // Raised before the dump is read, so that its labels carry the ancestor's number.
        ++current_vrc_;
        if (!read_dump(ancestor)) return false;
    }
    if (!options_.ancestor_index.empty() && !read_ancestor_index()) return false;

    IndexTree tree;
    const IndexNames names{options_.language.empty() ? '\0' : options_.language[0], options_.package,
                           vrcs_.front().name};
    // The tree points into groups_, so nothing may be added to the groups until the file's bytes
    // are made.
    if (!CreateIndex(groups_.indexed(), names, options_.trace, tree)) return false;

    const IndexHeaderFields header{names.language, options_.locale, options_.package};
    // At least one directory exists here, since without any the first read_dump would have failed.
    const std::string& directory = options_.directories.front();
    // Written beside and renamed, so that a failed run leaves no index or the one before.
    const platform::Status written =
        platform::replace_file(directory + "/" + options_.vrc + ".idx", index_file_bytes(header, vrcs_, tree));
    if (!written) {
        errno = written.error().number;
        std::fprintf(stderr, "could not open \"%s/%s.idx\" for writing\n", directory.c_str(), options_.vrc.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool build_label_index(BuildOptions options) {
    return IndexBuild(std::move(options)).run();
}

}  // namespace tarv
