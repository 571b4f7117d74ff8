#include "programs/dorvel/dorvel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "env/system/version.h"
#include "ipc/mailslot.h"
#include "util/strings.h"

namespace {

int refused(int result) {
    errno = EINVAL;
    return result;
}

}  // namespace

int MSltOpen(int number, const char* name, int create) {
    if (!name) return refused(-1);
    return tarv::MSltOpen(number, name, create != 0);
}

int MSltSend(int key, int type, const char* text, int length) {
    if (!text) return refused(0);
    return tarv::MSltSend(key, type, {text, strnlen(text, std::max(length, 0))});
}

int MSltRecv(int key, int wanted_type, int timeout_ms, char* buffer, int* size) {
    if (!buffer || !size || *size <= 0) return refused(-1);
    std::string text;
    const int type = tarv::MSltRecv(key, wanted_type, timeout_ms, text, *size - 1);
    tarv::copy_terminated({buffer, static_cast<size_t>(*size)}, text);
    *size = static_cast<int>(text.size());
    return type;
}

int MSltClose(int key) {
    return tarv::MSltClose(key);
}

const char* get_dorvel_version(int field) {
    return tarv::version_field(field);
}
