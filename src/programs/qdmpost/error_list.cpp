/*
 * Writes one line per call to a file opened on first use; the table form pads the company to three
 * digits, so 7 ends the line as 007, and hands the result to the line form.
 */
#include "programs/qdmpost/error_list.h"

#include <cerrno>
#include <cstdio>

#include "util/strings.h"

namespace tarv {

void ErrorList::post_error_list_write(std::string_view table, Compnr compnr) {
    post_error_list_write(formatted("%.*s%03d", static_cast<int>(table.size()), table.data(), compnr));
}

void ErrorList::post_error_list_write(std::string_view line) {
    if (!path_ || failed_) return;
    if (!file_) {
        file_ = sopen(*path_, "wt+");
        if (!file_) {
            std::fprintf(stderr, "1Can't open %s (error %d)\n", path_->c_str(), errno);
            // Keeps later calls from trying again and repeating the message.
            failed_ = true;
            return;
        }
    }
    sputs(line, *file_);
    sputc('\n', *file_);
    sflush(*file_);
}

void ErrorList::close() {
    if (file_ && sclose(file_) != 0) std::fprintf(stderr, "Write of %s failed (error %d)\n", path_->c_str(), errno);
}

}  // namespace tarv
