// The version function of a library that has no name-bound one, and no answer for its build properties.

#include <string>

extern "C" __attribute__((visibility("default"))) const char* get_version(int field) {
    static std::string answer;
    if (field == 106) return nullptr;
    answer = "field " + std::to_string(field);
    return answer.c_str();
}
