# Build conventions shared by every folder: one static library per subsystem folder, GoogleTest
# executables registered with CTest, benchmarks and fuzz targets.

set(ENGINEHOST_WARNINGS -Wall -Wextra)

if(ENGINEHOST_SANITIZE)
    string(REPLACE "," ";" _eh_sanitizers "${ENGINEHOST_SANITIZE}")
    set(_eh_san_flags "")
    foreach(_s IN LISTS _eh_sanitizers)
        list(APPEND _eh_san_flags "-fsanitize=${_s}")
    endforeach()
    if("undefined" IN_LIST _eh_sanitizers)
        # GCC leaves float-to-integer conversions out of "undefined": a NaN or out-of-range float
        # converted to an integer must stop the tests as well.
        list(APPEND _eh_san_flags -fsanitize=float-cast-overflow -fno-sanitize-recover=all)
    endif()
    add_compile_options(${_eh_san_flags} -fno-omit-frame-pointer)
    add_link_options(${_eh_san_flags})
endif()

# The fuzz build compiles every library with the fuzzer's coverage and the sanitizers, so that each target
# gets coverage and ASan in the code it exercises, not only in its own source.
if(ENGINEHOST_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# Tests run with the defaults set by tests/Support/TestMain.cpp (headless drivers, sanitizer options,
# ENGINEHOST_SOURCE_DIR, ENGINEHOST_BINARY_DIR, ENGINEHOST_PYTHON).

# eh_library(<name> SOURCES ... [DEPS ...])
# A static library of one subsystem folder; `src/` is the include root of every target.
function(eh_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    if(NOT ARG_SOURCES)
        # A folder with headers only so far.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
        if(ARG_DEPS)
            target_link_libraries(${name} INTERFACE ${ARG_DEPS})
        endif()
        return()
    endif()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(${name} PRIVATE ${ENGINEHOST_WARNINGS})
    if(ARG_DEPS)
        target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    endif()
endfunction()

# eh_test(<name> SOURCES ... [DEPS ...] [LABELS ...] [ENV VAR=value])
# A GoogleTest executable whose tests are discovered by CTest. In the ThreadSanitizer build only
# tests labelled "threads" are built. ENV takes one variable (CTest's discovery step cannot carry a
# list); set further ones from the test code.
function(eh_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS;ENV" ${ARGN})
    if(ENGINEHOST_ONLY_THREAD_TESTS AND NOT "threads" IN_LIST ARG_LABELS)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_compile_options(${name} PRIVATE ${ENGINEHOST_WARNINGS})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} eh_test_main GTest::gtest GTest::gmock)
    set(_labels ${ARG_LABELS})
    if(NOT _labels)
        set(_labels unit)
    endif()
    list(GET _labels 0 _label)
    if(ARG_ENV)
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS "${_label}" ENVIRONMENT "${ARG_ENV}")
    else()
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS "${_label}")
    endif()
endfunction()

# eh_bench(<name> SOURCES ... [DEPS ...]): a Google Benchmark executable, built by scripts/run only.
function(eh_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/bench)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# eh_fuzz(<name> SOURCES ... [DEPS ...]): a libFuzzer target (configure with CC=clang CXX=clang++). The
# libraries it links carry the coverage and sanitizer flags of the fuzz build (above); the target adds
# libFuzzer's own main.
function(eh_fuzz name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/fuzz)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# eh_subdirectories(<folder>...): adds each folder that has a CMakeLists.txt, in the order given.
function(eh_subdirectories)
    foreach(_dir IN LISTS ARGN)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_dir}/CMakeLists.txt)
            add_subdirectory(${_dir})
        endif()
    endforeach()
endfunction()

# eh_include_fragments(): includes every <area>.cmake file of the current folder, in name order. Folders
# that several areas share (engine services, resources, codecs) let each area declare its own test,
# benchmark or link additions in a fragment of its own.
macro(eh_include_fragments)
    file(GLOB _eh_fragments CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
    list(SORT _eh_fragments)
    foreach(_eh_fragment IN LISTS _eh_fragments)
        include(${_eh_fragment})
    endforeach()
endmacro()
