#pragma once

#include <cstdint>

#include "env/users/user_record.h"

namespace tarv {

/// The bits of the debug flag word, each with the option that sets it.
namespace dbg {

inline constexpr uint32_t kData = 0x1;                // -dbgdata
inline constexpr uint32_t kObjects = 0x2;             // -dbgobj
inline constexpr uint32_t kReferences = 0x4;          // -dbgref
inline constexpr uint32_t kExpressions = 0x8;         // -dbgyy
inline constexpr uint32_t kFunctions = 0x10;          // -dbgfun
inline constexpr uint32_t kServers = 0x20;            // -dbgsrv
inline constexpr uint32_t kLocks = 0x40;              // -dbglck
inline constexpr uint32_t kProcessActions = 0x80;     // -dbgmulact
inline constexpr uint32_t kReferenceChecks = 0x100;   // -dbgrefer
inline constexpr uint32_t kDatabaseActions = 0x200;   // -dbgqdmact
inline constexpr uint32_t kFileDevices = 0x400;       // -dbgfdev
inline constexpr uint32_t kResources = 0x800;         // -dbgres
inline constexpr uint32_t kEnums = 0x1000;            // -dbgenums
inline constexpr uint32_t kInstructions = 0x2000;     // -dbginstr
inline constexpr uint32_t kCheckedLoop = 0x4000;      // -dbgcpu
inline constexpr uint32_t kObjectLoads = 0x8000;      // -dbgsrdduse
inline constexpr uint32_t kGetPutVar = 0x10000;       // -dbggpvar
inline constexpr uint32_t kScheduler = 0x20000;       // -dbgsched
inline constexpr uint32_t kPty = 0x40000;             // -dbgpty
inline constexpr uint32_t kFiles = 0x80000;           // -dbgfile
inline constexpr uint32_t kText = 0x100000;           // -dbgtss
inline constexpr uint32_t kSymbols = 0x200000;        // -dbgsym
inline constexpr uint32_t kExternalCalls = 0x400000;  // has no option
inline constexpr uint32_t kStack = 0x800000;          // -dbgstack
inline constexpr uint32_t kMessages = 0x1000000;      // -dbgmesg
inline constexpr uint32_t kFlow = 0x2000000;          // -dbgflow
inline constexpr uint32_t kSockets = 0x4000000;       // -dbgsock
inline constexpr uint32_t kJava = 0x8000000;          // -dbgjvmi
inline constexpr uint32_t kLts = 0x10000000;          // -dbglts
inline constexpr uint32_t kAms = 0x20000000;          // -dbgams
inline constexpr uint32_t kGraphs = 0x40000000;       // -dbggraphs
inline constexpr uint32_t kMemory = 0x80000000;       // -dbgcolor

inline constexpr uint32_t kSymbolLoading = kSymbols | kObjects;
inline constexpr uint32_t kLinking = kFlow | kSymbols | kObjects;

}  // namespace dbg

/// The debug flag word is the user's resource debug_level.
inline uint32_t& debug_flags() {
    static uint32_t& word = user_record().debug_level;
    return word;
}

/// -tracelevel
inline int32_t& trace_level() {
    static int32_t level = 0;
    return level;
}

/// Whether all of the bits are set.
inline bool debug_on(uint32_t bits) {
    return (debug_flags() & bits) == bits;
}

inline bool tracing(uint32_t bits, int32_t least_level) {
    return trace_level() >= least_level && debug_on(bits);
}

}  // namespace tarv
