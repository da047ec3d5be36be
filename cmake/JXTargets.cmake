# jx_add_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Makes the static library jx_<name> from src/<name>; headers are included as "<name>/File.h".
function(jx_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    if(NOT ARG_SOURCES)
        # A subsystem whose folder is still empty links as an empty library.
        set(empty ${CMAKE_BINARY_DIR}/jx_empty_${name}.cpp)
        file(WRITE ${empty} "// empty\n")
        set(ARG_SOURCES ${empty})
    endif()
    add_library(jx_${name} STATIC ${ARG_SOURCES})
    target_include_directories(jx_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(jx_${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# jx_add_test(<label> <exe> SOURCES ... LIBS ...)
# A GoogleTest executable under <label>, linked with the shared test helpers (tests/testsupport).
function(jx_add_test label exe)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${exe} ${ARG_SOURCES})
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${exe} PRIVATE ${ARG_LIBS} jx_test_support GTest::gtest
                                         GTest::gtest_main Threads::Threads)
    target_compile_definitions(${exe} PRIVATE
        JX_CORPUS_DIR="${JX_CORPUS_DIR}" JX_DATA_DIR="${JX_DATA_DIR}"
        JX_BIN_DIR="${CMAKE_BINARY_DIR}/bin" JX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    add_dependencies(${exe} jx_resources)
    # One CTest entry per executable: its cases run in one process, which keeps the suite fast
    # under the sanitizers; a failure still names the failing case in the output.
    add_test(NAME ${exe} COMMAND ${exe} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(${exe} PROPERTIES LABELS ${label} TIMEOUT 600)
    jx_test_environment(${exe})
endfunction()

# jx_test_environment(<test>...): the tests keep what the program caches for the user (the
# system font list) in the build folder, never in the user's own cache.
function(jx_test_environment)
    foreach(t IN LISTS ARGN)
        set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT
                     "XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/test-cache")
    endforeach()
endfunction()

# jx_glob_sources(<var>): every .cpp/.c below the calling folder.
macro(jx_glob_sources var)
    file(GLOB_RECURSE ${var} CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
endmacro()

# jx_add_tests_in_folder(<label> LIBS ...): one GoogleTest executable per *Test.cpp file of the
# calling folder; files in the folder's support/ subfolder are compiled into each of them.
function(jx_add_tests_in_folder label)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
    file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
    set(support_lib "")
    if(support)
        # The shared test helpers compile once per folder, not once per test executable.
        set(support_lib ${label}_test_support)
        add_library(${support_lib} STATIC ${support})
        target_include_directories(${support_lib} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${support_lib} PUBLIC ${ARG_LIBS} jx_test_support GTest::gtest
                                                    Threads::Threads)
        target_compile_definitions(${support_lib} PUBLIC
            JX_CORPUS_DIR="${JX_CORPUS_DIR}" JX_DATA_DIR="${JX_DATA_DIR}"
            JX_BIN_DIR="${CMAKE_BINARY_DIR}/bin" JX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    endif()
    foreach(t IN LISTS tests)
        get_filename_component(n ${t} NAME_WE)
        jx_add_test(${label} ${label}_${n} SOURCES ${t} LIBS ${support_lib} ${ARG_LIBS})
        target_include_directories(${label}_${n} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    endforeach()
endfunction()
