#pragma once

#include "object/codec.h"

namespace tarv::object {

/// A compiled object as the shared memory server keeps it. The bytes are those of its file: each runtime applies the
/// domains that it sees itself, so the record never goes out of date with the dictionary.
struct SharedImage {
    Image bytes;
};

}  // namespace tarv::object
