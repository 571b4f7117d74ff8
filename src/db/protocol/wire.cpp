#include "db/protocol/wire.h"

#include "db/query/diagnostics.h"
#include "util/strings.h"

namespace tarv {
namespace {

/// The room for a block grows with what has arrived, so that a false length claims little more than the bytes sent.
constexpr size_t kFirstReadStep = 4096;

/// The NULs that fill a field behind its bytes go out in runs: a BLOB read asks with a field of all the bytes it wants.
constexpr char kNuls[4096] = {};

}  // namespace

void WireWriter::start_tracing() {
    traced_ = trace_.on();
}

void WireWriter::trace_number(size_t size, int64_t value) const {
    trace_.write(formatted("(bu%zu)%d ", size, static_cast<int>(value)));
}

void WireWriter::text(std::string_view text, size_t limit) {
    sputstring(out_, up_to_nul(text).substr(0, limit));
}

void WireWriter::fixed(std::string_view bytes, size_t size) {
    bytes = bytes.substr(0, size);
    if (!bytes.empty()) sputs(bytes, out_);
    for (size_t left = size - bytes.size(); left > 0;) {
        const size_t run = std::min(left, sizeof kNuls);
        swrite(kNuls, run, out_);
        left -= run;
    }
    if (traced_ && size > 0) {
        trace_.write(formatted("(m%zu)%.*s ", size, static_cast<int>(bytes.size()), bytes.data()));
    }
}

void WireReader::start_tracing() {
    traced_ = trace_.on();
}

void WireReader::trace_number(size_t size, int64_t value) const {
    trace_.write(formatted("(Bu%zu)%d ", size, static_cast<int>(value)));
}

void WireReader::trace_bytes(size_t size, std::string_view bytes) const {
    trace_.write(formatted("(M%zu)%.*s ", size, static_cast<int>(bytes.size()), bytes.data()));
}

void WireReader::text(std::string& text, size_t limit) {
    text.clear();
    require(ok_ && in_.read_until('\0', text, limit + 1));  // a text of `limit` characters ends at the next byte
    if (!ok_) text.clear();
}

void WireReader::text(TableName& name, size_t limit) {
    std::string characters;
    text(characters, limit);
    name = characters;
}

void WireReader::fixed(std::string& bytes, size_t size) {
    bytes.clear();
    while (ok_ && bytes.size() < size) {
        const size_t have = bytes.size();
        const size_t step = std::min(size - have, std::max(have, kFirstReadStep));
        bytes.resize(have + step);
        require(sread(bytes.data() + have, step, in_) == static_cast<int64_t>(step));
    }
    if (!ok_) bytes.clear();
    if (traced_ && size > 0) trace_bytes(size, bytes);
}

bool WireReader::fixed(std::span<char> place) {
    require(sread(place.data(), place.size(), in_) == static_cast<int64_t>(place.size()));
    if (traced_ && ok_) trace_bytes(place.size(), {place.data(), place.size()});
    return ok_;
}

void WireReader::fixed(TableName& name, size_t size) {
    std::string bytes;
    fixed(bytes, size);
    name = bytes;
}

}  // namespace tarv
