// An agent for response times that prints what it is told.

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Copied bytewise, since the data need not be aligned for an integer.
int32_t number_at(const char* data, int offset) {
    int32_t number;
    std::memcpy(&number, data + offset, sizeof number);
    return number;
}

void print_metrics(const char* data, int32_t size) {
    // The precisions bound the two texts, which may fill their 8 and 40 bytes without a NUL. The
    // cast keeps a byte such as 0x80 from being printed as a negative number with eight digits.
    std::fprintf(stderr, " format %d of %d: %02x %d [%.8s] [%.40s]\n", number_at(data, 0), size,
                 static_cast<uint8_t>(data[5]), number_at(data, 8), data + 16, data + 48);
}

}  // namespace

#pragma GCC visibility push(default)
extern "C" {

int32_t arm_init(const char* application, const char* user, int32_t, char*, int32_t) {
    std::fprintf(stderr, "init %s %s\n", application, user);
    // Each call that yields an identifier has a number of its own, so a line such as "start 20"
    // shows that the result of arm_getid was passed on.
    return 10;
}

int32_t arm_getid(int32_t application, const char* name, const char* detail, int32_t, char* data, int32_t size) {
    std::fprintf(stderr, "getid %d %s %s format %d of %d: %02x", application, name, detail, number_at(data, 0), size,
                 static_cast<uint8_t>(data[5]));
    // Entries are 48 bytes apart, a number followed by its text, and those with number 0 are
    // skipped. A size of 104 gives the offsets 8 and 56.
    for (int offset = 8; offset < size; offset += 48) {
        if (number_at(data, offset) != 0) std::fprintf(stderr, " %d=%s", number_at(data, offset), data + offset + 4);
    }
    std::fputs("\n", stderr);
    return 20;
}

int32_t arm_start(int32_t class_id, int32_t, char* data, int32_t size) {
    std::fprintf(stderr, "start %d", class_id);
    print_metrics(data, size);
    return 30;
}

int32_t arm_update(int32_t handle, int32_t, char* data, int32_t size) {
    std::fprintf(stderr, "update %d", handle);
    print_metrics(data, size);
    return 40;
}

int32_t arm_stop(int32_t handle, int32_t status, int32_t, char* data, int32_t size) {
    std::fprintf(stderr, "stop %d %d", handle, status);
    print_metrics(data, size);
    return 50;
}

int32_t arm_end(int32_t application, int32_t, char*, int32_t) {
    std::fprintf(stderr, "end %d\n", application);
    return 0;
}
}
#pragma GCC visibility pop
