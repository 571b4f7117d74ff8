#include "command_server/stream/trace.h"

#include <cerrno>
#include <cstdarg>

namespace tarv {
namespace {

std::FILE*& trace_file() {
    static std::FILE* file = nullptr;
    return file;
}

}  // namespace

void hollin_open_trace(const std::string& path) {
    hollin_close_trace();
    std::FILE* file = std::fopen(path.c_str(), "ae");
    if (file == nullptr) {
        std::fprintf(stderr, "Error: Cannot open file '%s' (errno=%d)\n", path.c_str(), errno);
        return;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    trace_file() = file;
}

void hollin_close_trace() {
    if (trace_file() != nullptr) std::fclose(trace_file());
    trace_file() = nullptr;
}

bool hollin_tracing() {
    return trace_file() != nullptr;
}

void hollin_trace(const char* format, ...) {
    std::FILE* file = trace_file();
    if (file == nullptr) return;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(file, format, arguments);
    va_end(arguments);
}

void hollin_trace_bytes(std::string_view bytes) {
    std::FILE* file = trace_file();
    if (file == nullptr) return;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte <= 126) {
            std::fputc(byte, file);
        } else {
            std::fprintf(file, "\\%02x", byte);
        }
    }
}

}  // namespace tarv
