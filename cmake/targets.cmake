# One folder is one target, named after its path: src/db/client is db_client, src/programs/zuv is zuv, and
# tests/db/client is db_client_test. Its sources are the .cpp and .y files in it and in those of its subfolders
# that have no CMakeLists.txt. Every function here takes:
#
#   NAME name       another name for the target
#   DEPENDS ...     the project's libraries whose headers it includes (scripts/check holds it to them)
#   FRONT header    of a library: the one header that the folders above it may include (scripts/check holds them to it)
#   LINKS ...       outside libraries
#   USES ...        programs and shared libraries that it starts or loads by name, and so needs built
#   SOURCES ...     these sources in place of the folder's
#   FOLDER folder   of a shared library: where it lies in the build tree and the environment, in place of shlib
#   LOCKS ...       of a test: pairs of a resource and a pattern of the cases (NAME.Suite.Case) that hold it, so that no
#                   two cases that hold one resource run at once, under CTest or scripts/whole.py

function(tarv_add_folders)
    foreach(top IN LISTS ARGN)
        file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${top}/CMakeLists.txt)
        foreach(list IN LISTS lists)
            cmake_path(GET list PARENT_PATH folder)
            add_subdirectory(${folder})
        endforeach()
    endforeach()
endfunction()

function(_tarv_folder_sources result)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS *.cpp *.y)
    file(GLOB_RECURSE lists */CMakeLists.txt)
    foreach(list IN LISTS lists)
        cmake_path(GET list PARENT_PATH folder)
        foreach(source IN LISTS sources)
            cmake_path(IS_PREFIX folder ${source} inside)
            if(inside)
                list(REMOVE_ITEM sources ${source})
            endif()
        endforeach()
    endforeach()
    set(${result} ${sources} PARENT_SCOPE)
endfunction()

# grammar.y becomes grammar.cpp and grammar.h, which is included by the folder's path like any other header.
function(_tarv_translate_grammars sources_variable)
    set(sources ${${sources_variable}})
    foreach(grammar IN LISTS ${sources_variable})
        if(grammar MATCHES "([^/]+)\\.y$")
            set(stem ${CMAKE_CURRENT_BINARY_DIR}/${CMAKE_MATCH_1})
            add_custom_command(OUTPUT ${stem}.cpp ${stem}.h DEPENDS ${grammar}
                COMMAND ${BISON_EXECUTABLE} --no-lines --file-prefix-map=${PROJECT_BINARY_DIR}/=
                        --header=${stem}.h --output=${stem}.cpp ${grammar})
            list(APPEND sources ${stem}.cpp ${stem}.h)
        endif()
    endforeach()
    set(${sources_variable} ${sources} PARENT_SCOPE)
endfunction()

macro(_tarv_begin suffix)
    cmake_parse_arguments(ARG "ONE_PROCESS;NOT_INSTALLED" "NAME;OUTPUT;FRONT;FOLDER" "DEPENDS;LINKS;USES;SOURCES;LOCKS"
        ${ARGN})
    if(NOT ARG_NAME)
        file(RELATIVE_PATH ARG_NAME ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
        string(REGEX REPLACE "^(src/programs|src|tests|bench|fuzz)/(.*)" "\\2" ARG_NAME ${ARG_NAME})
        string(REPLACE "/" "_" ARG_NAME ${ARG_NAME})
    endif()
    set(target ${ARG_NAME}${suffix})
    if(NOT ARG_SOURCES)
        _tarv_folder_sources(ARG_SOURCES)
    endif()
    _tarv_translate_grammars(ARG_SOURCES)
    if(NOT ARG_SOURCES)
        set(ARG_SOURCES ${PROJECT_BINARY_DIR}/precompiled.cpp)
    endif()
endmacro()

macro(_tarv_end header folder)
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS} ${ARG_LINKS})
    target_precompile_headers(${target} REUSE_FROM ${header})
    set_target_properties(${target} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${folder} LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${folder})
    if(ARG_OUTPUT)
        set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT})
    endif()
    if(ARG_USES)
        add_dependencies(${target} ${ARG_USES})
    endif()
endmacro()

function(tarv_library)
    _tarv_begin("" ${ARGN})
    add_library(${target} STATIC ${ARG_SOURCES})
    _tarv_end(precompiled lib)
endfunction()

# NOT_INSTALLED is for a tool that only the build runs.
function(tarv_program)
    _tarv_begin("" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    # The loader looks up each of libstdc++'s own 1,700 symbols through the libraries in the order of the program's
    # needs, so that library comes first.
    target_link_options(${target} PRIVATE LINKER:--push-state,--no-as-needed,-lstdc++,--pop-state)
    if(ARG_NOT_INSTALLED)
        _tarv_end(precompiled tools)
    else()
        _tarv_end(precompiled bin)
        install(TARGETS ${target} DESTINATION bin)
        set_property(GLOBAL APPEND PROPERTY TARV_INSTALLED ${target})
    endif()
endfunction()

# shlib/NAME.so, or shlib/OUTPUT.so. It exports what is marked TARV_EXPORT, narrowed by the folder's exports.map.
function(tarv_shared_library)
    _tarv_begin("" ${ARGN})
    if(NOT ARG_FOLDER)
        set(ARG_FOLDER shlib)
    endif()
    add_library(${target} SHARED ${ARG_SOURCES})
    _tarv_end(precompiled ${ARG_FOLDER})
    set_target_properties(${target} PROPERTIES PREFIX "" DEFINE_SYMBOL "")
    if(ARG_FOLDER STREQUAL "shlib")
        # Whatever links it lies one folder below the build tree or the environment, as bin/ and shlib/ do, and
        # finds it there by this name.
        get_target_property(file_name ${target} OUTPUT_NAME)
        if(NOT file_name)
            set(file_name ${target})
        endif()
        # From a file, since no quoting takes "$ORIGIN" through both Ninja and the shell unchanged.
        set(soname ${CMAKE_CURRENT_BINARY_DIR}/${target}.soname)
        file(CONFIGURE OUTPUT ${soname} CONTENT "-soname=$ORIGIN/../shlib/${file_name}.so\n" @ONLY)
        set_target_properties(${target} PROPERTIES NO_SONAME ON)
        target_link_options(${target} PRIVATE "LINKER:@${soname}")
    endif()
    if(NOT TARV_LIBFUZZER)  # clang leaves the sanitizers' symbols to the program
        target_link_options(${target} PRIVATE LINKER:-z,defs)
    endif()
    set(exports ${CMAKE_CURRENT_SOURCE_DIR}/exports.map)
    if(EXISTS ${exports})
        target_link_options(${target} PRIVATE LINKER:--version-script=${exports})
        set_target_properties(${target} PROPERTIES LINK_DEPENDS ${exports})
    endif()
    install(TARGETS ${target} DESTINATION ${ARG_FOLDER})
    set_property(GLOBAL APPEND PROPERTY TARV_INSTALLED ${target})
endfunction()

# The C++ runtime is linked into the target itself, and what it links in is not exported: a process that loads no
# other C++ library then has no libstdc++.so, whose loading looks up 1,700 symbols of its own at each start. The
# unwinder stays the shared one of the process, as an exception that one copy throws and another catches needs one
# unwinder on its whole way. The sanitizers intercept the shared libstdc++, which they keep.
function(tarv_static_cxx_runtime target)
    if(CMAKE_CXX_FLAGS MATCHES "-fsanitize")
        return()
    endif()
    get_target_property(options ${target} LINK_OPTIONS)
    if(options)
        list(REMOVE_ITEM options LINKER:--push-state,--no-as-needed,-lstdc++,--pop-state)
        set_target_properties(${target} PROPERTIES LINK_OPTIONS "${options}")
    endif()
    target_link_options(${target} PRIVATE -static-libstdc++)
    # The process has one new handler whatever the copies: a program's is the one that the libraries' copies call. A
    # program exports nothing else of its runtime, as no library that it links needs it.
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        foreach(call _ZSt15get_new_handlerv _ZSt15set_new_handlerPFvvE)
            target_link_options(${target} PRIVATE LINKER:--undefined=${call} LINKER:--export-dynamic-symbol=${call})
        endforeach()
    else()
        target_link_options(${target} PRIVATE LINKER:--exclude-libs,libstdc++.a
            LINKER:--undefined=tarv_follows_process_new_handler)
    endif()
endfunction()

# For what every start of the runtime loads, or its first database call, where the loader's work counts. Its relative
# relocations are packed, which the system's linker does in the form that the loader reads (mold 1.10 leaves out the
# version that the loader asks for), and sections that nothing refers to are left out, and with them their pointers
# that the loader would relocate.
function(tarv_loaded_at_start target)
    get_target_property(options ${target} LINK_OPTIONS)
    list(REMOVE_ITEM options -fuse-ld=mold LINKER:--as-needed,--no-threads)
    set_target_properties(${target} PROPERTIES LINK_OPTIONS "${options}")
    target_link_options(${target} PRIVATE -fuse-ld=bfd LINKER:--as-needed LINKER:-z,pack-relative-relocs
        LINKER:--gc-sections)
endfunction()

# The target `installed` builds what an environment is made from, and no test.
function(tarv_add_installed_target)
    get_property(installed GLOBAL PROPERTY TARV_INSTALLED)
    add_custom_target(installed DEPENDS ${installed})
endfunction()

# Code that several test programs share, included by its path under tests/.
function(tarv_test_library)
    _tarv_begin("" ${ARGN})
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/tests)
    _tarv_end(precompiled_for_tests lib)
    target_link_libraries(${target} PUBLIC GTest::gmock)
endfunction()

# Each case runs in a process of its own, as NAME.Suite.Case; with ONE_PROCESS the program is one test, NAME.all.
# A case may take TARV_CASE_TIMEOUT seconds: more under the sanitizers, which make the largest cases several times slower.
set(TARV_CASE_TIMEOUT 300 CACHE STRING "Seconds that one test case may take")
function(tarv_test)
    _tarv_begin(_test ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    _tarv_end(precompiled_for_tests test)
    target_link_libraries(${target} PUBLIC test_support GTest::gmock_main)
    if(ARG_ONE_PROCESS)
        add_test(NAME ${ARG_NAME}.all COMMAND ${target})
        set_tests_properties(${ARG_NAME}.all PROPERTIES TIMEOUT 900)
        while(ARG_LOCKS)
            list(POP_FRONT ARG_LOCKS resource pattern)
            set_property(TEST ${ARG_NAME}.all APPEND PROPERTY RESOURCE_LOCK ${resource})
        endwhile()
    else()
        gtest_discover_tests(${target} TEST_PREFIX ${ARG_NAME}. DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
            NO_PRETTY_VALUES PROPERTIES TIMEOUT ${TARV_CASE_TIMEOUT})
        _tarv_lock_cases(${target} "${ARG_LOCKS}")
    endif()
endfunction()

# The cases are known only when CTest has asked the program, so their locks are set by a script that CTest runs after
# the discovery's own, on the list of names that it leaves.
function(_tarv_lock_cases target locks)
    if(NOT locks)
        return()
    endif()
    list(LENGTH locks count)
    math(EXPR odd "${count} % 2")
    if(odd)
        message(FATAL_ERROR "${target}: LOCKS takes pairs of a resource and a pattern of cases")
    endif()
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_locks.cmake)
    set(content "foreach(name IN LISTS ${target}_TESTS)\n    set(held \"\")\n")
    while(locks)
        list(POP_FRONT locks resource pattern)
        string(APPEND content "    if(name MATCHES [==[${pattern}]==])\n        list(APPEND held [==[${resource}]==])\n"
            "    endif()\n")
    endwhile()
    string(APPEND content "    if(held)\n        set_tests_properties(\${name} PROPERTIES RESOURCE_LOCK \"\${held}\")\n"
        "    endif()\nendforeach()\n")
    file(WRITE ${script} "${content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# A Google Benchmark program. scripts/bench sets each CASE/tarv beside the other benchmarks named CASE/...
function(tarv_benchmark)
    _tarv_begin(_bench ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    _tarv_end(precompiled benchmark)
    target_link_libraries(${target} PUBLIC test_support benchmark::benchmark_main)
endfunction()

# A libFuzzer target in the fuzz preset, elsewhere a plain program; either way a test, fuzz.NAME, replays the files in
# the folder's seeds/.
function(tarv_fuzzer)
    _tarv_begin(_fuzzer ${ARGN})
    add_executable(${target} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/crashes.cpp)
    _tarv_end(precompiled fuzzer)
    target_link_libraries(${target} PUBLIC test_support)
    add_dependencies(fuzzers ${target})
    if(TARV_LIBFUZZER)
        target_link_options(${target} PRIVATE -fsanitize=fuzzer)
        add_test(NAME fuzz.${ARG_NAME} COMMAND ${target} -runs=0 ${CMAKE_CURRENT_SOURCE_DIR}/seeds)
    else()
        target_link_libraries(${target} PUBLIC fuzz_replay)
        add_test(NAME fuzz.${ARG_NAME} COMMAND ${target} ${CMAKE_CURRENT_SOURCE_DIR}/seeds)
    endif()
endfunction()
