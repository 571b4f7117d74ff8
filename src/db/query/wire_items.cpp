/*
 * Turns message items into bytes and back, with a trace that tags written items in lower case and
 * read ones in upper case. ItemWriter gathers in memory and hands the stream the whole message at
 * once in send. ItemReader takes items straight from the stream and remembers the first failure in
 * ok_.
 */
#include "db/query/wire_items.h"

#include <cstdarg>

#include "util/strings.h"

namespace tarv {

void trace_written_bytes(std::string_view bytes) {
    const int size = static_cast<int>(bytes.size());
    if (qp_tracing(kQpTraceWire)) qp_log(0, "(m%d)%.*s ", size, size, bytes.data());
}

void ItemWriter::token(QpCode code) {
    const char byte = static_cast<char>(code);
    append(&byte, 1);
    if (qp_tracing(kQpTraceWire)) qp_log(0, "\n(t%d)%s ", to_int(code), qp_oper_name(code));
}

void ItemWriter::string(std::string_view text) {
    // ItemReader::string stops at a NUL, so bytes behind an embedded one would be read as the next
    // item.
    text = up_to_nul(text);
    append(text.data(), text.size());
    append("", 1);
    if (qp_tracing(kQpTraceWire)) qp_log(0, "(s)%s ", std::string(text).c_str());
}

void ItemWriter::bytes(std::string_view bytes) {
    append(bytes.data(), bytes.size());
    trace_written_bytes(bytes);
}

bool ItemWriter::send(al_stream& stream) const {
    if (ok_) sputs(items(), stream);
    return ok_;
}

void ItemWriter::append_beyond_room(const char* bytes, size_t count) {
    // The items move to the string once and later ones follow them there, which keeps their order.
    // With 250 bytes in the room, 10 more do not fit into the last 6, so the string starts with
    // 250 and ends with 260.
    if (!longer_) longer_.emplace(room_.data(), used_);
    longer_->append(bytes, count);
}

bool ItemReader::fill(size_t count) {
    item_.resize(count);
    return fill(item_.data(), count);
}

void ItemReader::trace(const char* format, ...) const {
    va_list arguments;
    va_start(arguments, format);
    const std::string text = vformatted(format, arguments);
    va_end(arguments);
    trace_->write(text);
}

void ItemReader::trace_token(QpCode code) const {
    trace("\n(T%d)%s ", to_int(code), qp_oper_name(code));
}

std::string ItemReader::string(size_t max_length) {
    std::string text;
    string(max_length, text);
    return text;
}

void ItemReader::string(size_t max_length, std::string& text) {
    text.clear();
    if (!ok_) return;
    // A text that fills max_length without its NUL has more to come. The rest is read away up to
    // the NUL or the end of the stream, so that the next item starts at its own first byte.
    if (!stream_.read_until('\0', text, max_length) && text.size() == max_length) {
        while (sgetc(stream_) > 0) continue;
    }
    ok_ = !stream_.at_end() && !stream_.failed();
    if (ok_ && traced_) trace("(S)%s ", text.c_str());
}

std::string_view ItemReader::bytes(size_t count) {
    if (!fill(count)) return {};
    trace_bytes(item_);
    return item_;
}

bool ItemReader::bytes_into(std::span<char> destination) {
    if (!fill(destination.data(), destination.size())) return false;
    trace_bytes({destination.data(), destination.size()});
    return true;
}

void ItemReader::trace_bytes(std::string_view bytes) const {
    // The view need not end in a NUL, so the precision bounds what is printed.
    const int size = static_cast<int>(bytes.size());
    if (traced_) trace("(M%d)%.*s ", size, size, bytes.data());
}

}  // namespace tarv
