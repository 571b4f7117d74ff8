set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS ON)

# Any library may end up inside a shared one, which exports only what it names.
add_compile_options(-Wall -Wextra -Wno-missing-field-initializers -fPIC -fvisibility=hidden -fvisibility-inlines-hidden)
# g++ 12 warns of copies out of bounds or overlapping inside std::string's own inlined members, and of an engaged
# std::optional's value as maybe uninitialized, where no caller is at fault.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    add_compile_options(-Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict
        -Wno-maybe-uninitialized)
endif()
add_link_options(-fuse-ld=mold LINKER:--as-needed,--no-threads)
include_directories(${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/src)

# The build tree has the shape of an environment: bin/ beside shlib/. Programs and libraries name the project's
# libraries by their place beside them (see tarv_shared_library), so they need no search path, which the loader
# would try first for every library of the system as well.
set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)

# These settings let several checkouts share one cache, and spare hashing the precompiled header for each file.
find_program(CCACHE ccache)
if(CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1 CCACHE_INODECACHE=1
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE})
endif()

# System headers only: a project header here would defeat that cache.
set(standard_headers <algorithm> <array> <charconv> <chrono> <cmath> <cstdint> <cstdio> <cstring> <deque> <functional>
    <map> <memory> <memory_resource> <optional> <set> <span> <string> <string_view> <unordered_map> <unordered_set>
    <utility> <variant> <vector>)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/precompiled.cpp CONTENT "")
add_library(precompiled OBJECT ${PROJECT_BINARY_DIR}/precompiled.cpp)
target_precompile_headers(precompiled PRIVATE ${standard_headers})
add_library(precompiled_for_tests OBJECT ${PROJECT_BINARY_DIR}/precompiled.cpp)
target_precompile_headers(precompiled_for_tests PRIVATE ${standard_headers} <gmock/gmock.h> <gtest/gtest.h>)
target_link_libraries(precompiled_for_tests PRIVATE GTest::gmock)
