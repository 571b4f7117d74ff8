#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarv::builtins {

/// What the JVM may send at most; more ends the connection.
inline constexpr size_t kMaxBucketHeader = 65535;
inline constexpr size_t kMaxBucketBody = size_t{256} << 20;

/// One message of a Java queue. Whoever takes it out of its queue owns it.
struct JavaBucket {
    std::string header;
    std::string body;
    int32_t sequence = 0;  // the queue's bucket counter after its put
};

/// The -dbgjvmi line of a bucket that passes `operation`.
void java_trace_bucket(const char* operation, int32_t queue, const JavaBucket& bucket);

}  // namespace tarv::builtins
