/*
 * Keeps bound buffers in a vector indexed by number less one, and reads a statement's parameters
 * from them row by row, stopping at the first failure.
 */
#include "standins/call_level/bindings.h"

#include <algorithm>

namespace tarv::call_level {

bool bind(std::vector<Buffer>& buffers, size_t number, const Buffer& buffer) {
    if (number == 0) return false;
    // Binding number 3 first leaves 1 and 2 as default buffers until they are bound.
    buffers.resize(std::max(buffers.size(), number));
    buffers[number - 1] = buffer;
    return true;
}

postgres::Outcome read_parameters(std::vector<Buffer>& buffers, size_t markers, size_t rows, const TextForm& form,
                                  std::vector<std::vector<postgres::Parameter>>& values) {
    buffers.resize(std::max(buffers.size(), markers));
    values.resize(rows);
    for (size_t row = 0; row < rows; ++row) {
        // Values from an earlier execution survive, and read_parameter reuses their strings.
        values[row].resize(markers);
        for (size_t i = 0; i < markers; ++i) {
            if (postgres::Outcome failed = read_parameter(buffers[i], row, form, values[row][i])) return failed;
        }
    }
    return std::nullopt;
}

}  // namespace tarv::call_level
