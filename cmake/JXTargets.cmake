# jx_add_library(<name> [STATIC] SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Makes the library jx_<name> from src/<name>; headers are included as "<name>/File.h".
# The user's build links static libraries into one program. The sanitizer test build makes
# them shared: its hundred test executables would otherwise each carry a full instrumented
# copy of the program (some 60 MB apiece, 6 GB a build, and as much linking).
if(JX_SANITIZE AND NOT JX_BUILD_FUZZERS)
    set(JX_LIBRARY_TYPE SHARED)
else()
    set(JX_LIBRARY_TYPE STATIC)
endif()
function(jx_add_library name)
    cmake_parse_arguments(ARG "STATIC" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    set(type ${JX_LIBRARY_TYPE})
    if(ARG_STATIC)
        set(type STATIC)
    endif()
    if(NOT ARG_SOURCES)
        # A subsystem whose folder is still empty links as an empty library.
        set(empty ${CMAKE_BINARY_DIR}/jx_empty_${name}.cpp)
        file(WRITE ${empty} "// empty\n")
        set(ARG_SOURCES ${empty})
    endif()
    add_library(jx_${name} ${type} ${ARG_SOURCES})
    target_include_directories(jx_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(jx_${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    if(JX_LIBRARY_TYPE STREQUAL SHARED)
        # The objects once more as an archive, for the program (jx_link_program); built only
        # when that links it.
        add_library(jx_${name}_archive STATIC EXCLUDE_FROM_ALL $<TARGET_OBJECTS:jx_${name}>)
        target_include_directories(jx_${name}_archive PUBLIC ${PROJECT_SOURCE_DIR}/src)
    endif()
    jx_link_library(${name} ${ARG_PUBLIC_LIBS} ${ARG_PRIVATE_LIBS})
endfunction()

# jx_link_program(<exe> <library>): links the program of the test build from archives of the
# shared libraries' own objects (compiled once), into a position-dependent executable. The
# suite starts the program thousands of times, and each start of the shared, instrumented
# libraries costs about a second of applying their million relocations; linked this way the
# linker has applied them all. In the user's build the libraries are archives already.
function(jx_link_program exe library)
    if(NOT JX_LIBRARY_TYPE STREQUAL SHARED)
        target_link_libraries(${exe} PRIVATE ${library})
        return()
    endif()
    target_link_libraries(${exe} PRIVATE ${library}_archive)
    target_link_options(${exe} PRIVATE -no-pie)
endfunction()

# jx_link_library(<name> <lib>...): the archive of jx_<name> links what the library links (given
# again here), with archives in place of the project's libraries: a program that held both a
# library and its archive would hold each global twice.
function(jx_link_library name)
    if(NOT TARGET jx_${name}_archive)
        return()
    endif()
    set(libs "")
    foreach(l IN LISTS ARGN)
        if(l MATCHES "^jx_")
            list(APPEND libs ${l}_archive)
        else()
            list(APPEND libs ${l})
        endif()
    endforeach()
    target_link_libraries(jx_${name}_archive PUBLIC ${libs})
endfunction()

# jx_test_code(<target>...): targets of test code (cases, their helpers, replay programs).
# In the sanitizer build they compile without optimisation, which takes under half the time of
# -O1 for these files of many long cases and finds as much: every access of the test code is
# still checked, and the code under test keeps its own flags in the libraries.
function(jx_test_code)
    if(JX_SANITIZE)
        foreach(t IN LISTS ARGN)
            target_compile_options(${t} PRIVATE -O0)
        endforeach()
    endif()
endfunction()

# jx_add_test(<label> <exe> SOURCES ... LIBS ... [SHARDS <n>])
# A GoogleTest executable under <label>, linked with the shared test helpers (tests/testsupport).
function(jx_add_test label exe)
    cmake_parse_arguments(ARG "" "SHARDS" "SOURCES;LIBS" ${ARGN})
    add_executable(${exe} ${ARG_SOURCES})
    jx_test_code(${exe})
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${exe} PRIVATE ${ARG_LIBS} jx_test_support GTest::gtest jx_test_main
                                         Threads::Threads)
    target_compile_definitions(${exe} PRIVATE
        JX_CORPUS_DIR="${JX_CORPUS_DIR}" JX_DATA_DIR="${JX_DATA_DIR}"
        JX_BIN_DIR="${CMAKE_BINARY_DIR}/bin" JX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    add_dependencies(${exe} jx_resources)
    # One CTest entry per executable: its cases run in one process, which keeps the suite fast
    # under the sanitizers; a failure still names the failing case in the output. An executable
    # that skipped a case and failed none exits 77 (tests/testsupport/Main.cpp): skipped.
    # One whose cases drive the program or the office suite for minutes runs as SHARDS
    # entries, each with every n-th case (GoogleTest's sharding), which ctest -j spreads.
    jx_test_time_limit(limit 600)
    if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
        add_test(NAME ${exe} COMMAND ${exe} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
        set_tests_properties(${exe} PROPERTIES LABELS ${label} TIMEOUT ${limit}
                                               SKIP_RETURN_CODE 77)
        jx_test_environment(${exe})
        return()
    endif()
    foreach(i RANGE 1 ${ARG_SHARDS})
        math(EXPR index "${i} - 1")
        add_test(NAME ${exe}:${i}of${ARG_SHARDS} COMMAND ${exe}
                 WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
        set_tests_properties(${exe}:${i}of${ARG_SHARDS} PROPERTIES
            LABELS ${label} TIMEOUT ${limit} SKIP_RETURN_CODE 77
            ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
        jx_test_environment(${exe}:${i}of${ARG_SHARDS})
    endforeach()
endfunction()

# jx_test_environment(<test>...): the tests keep what the program caches for the user (the
# system font list) in the build folder, never in the user's own cache. The address sanitizer
# records 10 callers of each allocation, not 30: every check stays, a report still shows where
# the block came from, and the program's many small allocations cost less to record. Options
# the user gives in ASAN_OPTIONS come after, and win.
function(jx_test_environment)
    foreach(t IN LISTS ARGN)
        set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT
                     "XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/test-cache")
        set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT_MODIFICATION
                     "ASAN_OPTIONS=string_prepend:malloc_context_size=10:")
    endforeach()
endfunction()

# jx_glob_sources(<var>): every .cpp/.c below the calling folder.
macro(jx_glob_sources var)
    file(GLOB_RECURSE ${var} CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
endmacro()

# jx_add_tests_in_folder(<label> LIBS ... [SHARDS <File>=<n> ...]): one GoogleTest executable
# per *Test.cpp file of the calling folder; files in the folder's support/ subfolder are
# compiled into each of them. SHARDS names the files whose executables run as n entries.
function(jx_add_tests_in_folder label)
    cmake_parse_arguments(ARG "" "" "LIBS;SHARDS" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
    file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
    set(support_lib "")
    if(support)
        # The shared test helpers compile once per folder, not once per test executable.
        set(support_lib ${label}_test_support)
        add_library(${support_lib} STATIC ${support})
        jx_test_code(${support_lib})
        target_include_directories(${support_lib} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${support_lib} PUBLIC ${ARG_LIBS} jx_test_support GTest::gtest
                                                    Threads::Threads)
        target_compile_definitions(${support_lib} PUBLIC
            JX_CORPUS_DIR="${JX_CORPUS_DIR}" JX_DATA_DIR="${JX_DATA_DIR}"
            JX_BIN_DIR="${CMAKE_BINARY_DIR}/bin" JX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    endif()
    foreach(t IN LISTS tests)
        get_filename_component(n ${t} NAME_WE)
        set(shards 1)
        foreach(s IN LISTS ARG_SHARDS)
            if(s MATCHES "^${n}=([0-9]+)$")
                set(shards ${CMAKE_MATCH_1})
            endif()
        endforeach()
        jx_add_test(${label} ${label}_${n} SOURCES ${t} LIBS ${support_lib} ${ARG_LIBS}
                    SHARDS ${shards})
        target_include_directories(${label}_${n} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    endforeach()
endfunction()

# The tests' time limits are budgets of seconds for a machine that gives each running test a
# core, several times what the work takes there. JX_TEST_TIME_SCALE multiplies them all; a
# machine of fewer than 4 cores runs the program's worker threads and the checking tools on
# the same cores as the other tests, so it starts at 2.
cmake_host_system_information(RESULT jx_cores QUERY NUMBER_OF_LOGICAL_CORES)
if(jx_cores LESS 4)
    set(jx_default_scale 2)
else()
    set(jx_default_scale 1)
endif()
set(JX_TEST_TIME_SCALE ${jx_default_scale} CACHE STRING
    "Whole number the tests' time limits are multiplied by")

# jx_test_time_limit(<var> <seconds>): the budget times the machine's scale.
function(jx_test_time_limit var seconds)
    math(EXPR limit "${seconds} * ${JX_TEST_TIME_SCALE}")
    set(${var} ${limit} PARENT_SCOPE)
endfunction()

# jx_add_split_test(<name> LABEL <label> SECONDS <base> SECONDS_PER_UNIT <s>
#                   [DEPENDS <file>...] COMMAND <command>...)
# A check script's work as one CTest entry per item, named <name>:<item>, so that ctest -j
# spreads it over the cores, a failure names its item, and each time limit follows its own
# work. At configure time the script, given --list, prints its items, one a line: the item, a
# tab, and its units of work (pages of a file, conversions of a case); an entry runs the
# script with --only <item>, with a limit of <base> and <s> a unit, times the machine's scale.
# The files of DEPENDS (the script, the manifests its list comes from) configure anew when
# they change. A script that lists nothing (its corpus is missing) is one entry, which skips.
function(jx_add_split_test name)
    cmake_parse_arguments(ARG "" "LABEL;SECONDS;SECONDS_PER_UNIT" "DEPENDS;COMMAND" ${ARGN})
    foreach(f IN LISTS ARG_DEPENDS)
        if(EXISTS ${f})
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${f})
        endif()
    endforeach()
    execute_process(COMMAND ${ARG_COMMAND} --list OUTPUT_VARIABLE listing ERROR_QUIET)
    string(REPLACE "\n" ";" lines "${listing}")
    set(items 0)
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "^([^\t]+)\t([0-9]+)$")
            continue()
        endif()
        set(item ${CMAKE_MATCH_1})
        math(EXPR seconds "${ARG_SECONDS} + ${ARG_SECONDS_PER_UNIT} * ${CMAKE_MATCH_2}")
        jx_test_time_limit(limit ${seconds})
        add_test(NAME ${name}:${item} COMMAND ${ARG_COMMAND} --only ${item})
        set_tests_properties(${name}:${item} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${limit}
                                                       SKIP_RETURN_CODE 77)
        jx_test_environment(${name}:${item})
        math(EXPR items "${items} + 1")
    endforeach()
    if(items EQUAL 0)
        jx_test_time_limit(limit ${ARG_SECONDS})
        add_test(NAME ${name} COMMAND ${ARG_COMMAND})
        set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${limit}
                                                SKIP_RETURN_CODE 77)
        jx_test_environment(${name})
    endif()
endfunction()
