# Helpers for the project's own targets: warnings as errors, sanitizers, tests and benchmarks.

# Reads KIVO_SANITIZE into KIVO_SANITIZER: "" (none), "address" or "thread". A true value that
# names neither (ON, YES, 1) means "address"; anything else unknown stops the configuration.
macro(kivo_resolve_sanitize)
  string(TOLOWER "${KIVO_SANITIZE}" _kivo_sanitize)
  if(_kivo_sanitize STREQUAL "" OR _kivo_sanitize STREQUAL "none" OR NOT KIVO_SANITIZE)
    set(KIVO_SANITIZER "")
  elseif(_kivo_sanitize STREQUAL "address" OR _kivo_sanitize STREQUAL "thread")
    set(KIVO_SANITIZER "${_kivo_sanitize}")
  elseif(_kivo_sanitize MATCHES "^(on|yes|true|y|1)$")
    set(KIVO_SANITIZER "address")
  else()
    message(FATAL_ERROR "KIVO_SANITIZE must be empty, address or thread (or ON for address), not '${KIVO_SANITIZE}'")
  endif()
  # ThreadSanitizer cannot see into GLib's and libsecret's own synchronisation; the file names
  # what of theirs it must not report.
  set(KIVO_TSAN_SUPPRESSIONS ${PROJECT_SOURCE_DIR}/cmake/tsan.supp)
endmacro()

function(kivo_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(KIVO_SANITIZER STREQUAL "address")
    # The sanitizers' instrumentation makes GCC report uninitialised reads it cannot prove, in
    # third-party templates (Beast's parser) as much as ours.
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined -Wno-maybe-uninitialized)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  elseif(KIVO_SANITIZER STREQUAL "thread")
    # GCC warns that TSan does not instrument atomic_thread_fence; the code uses none of its own.
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer
                                             -Wno-maybe-uninitialized -Wno-tsan)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
  if(KIVO_SANITIZER)
    # Tests that measure the heap or the resident size skip themselves: they would measure the
    # sanitizer's allocator and shadow memory.
    target_compile_definitions(${target} PRIVATE KIVO_SANITIZED)
  endif()
endfunction()

# kivo_add_library(name SOURCES ... [LIBS ...])
function(kivo_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  kivo_target_defaults(${name})
  if(ARG_LIBS)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  endif()
endfunction()

# kivo_add_program(name SOURCES ... [LIBS ...])
function(kivo_add_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  kivo_target_defaults(${name})
  if(ARG_LIBS)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  endif()
endfunction()

# kivo_add_test(name SOURCES ... [LIBS ...] [LOCKS port_11434 ...] [LABELS gui ...] [TIMEOUT s])
# One GoogleTest program; every test case in it becomes one ctest test. Each of the LOCKS is a
# resource lock, so tests that bind a common fixed port never run at the same time.
function(kivo_add_test name)
  if(NOT KIVO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LOCKS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  kivo_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(props TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(JOIN ARG_LABELS "," labels)
    list(APPEND props LABELS "${labels}")
    # GTK, fontconfig and WebKit keep allocations until exit by design; the leak checker would
    # report them, not ours.
    if(KIVO_SANITIZER STREQUAL "address" AND "gui" IN_LIST ARG_LABELS)
      list(APPEND props ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
    endif()
  endif()
  if(KIVO_SANITIZER STREQUAL "thread")
    # Every report fails the test (TSan exits with 66), with the suppressions for the libraries'
    # internals that TSan cannot see into.
    list(APPEND props ENVIRONMENT
         "TSAN_OPTIONS=suppressions=${KIVO_TSAN_SUPPRESSIONS}:second_deadlock_stack=1")
  endif()
  # Listing a binary's tests is given as long as a test waits for an event: on a busy machine a
  # sanitized binary can take more than the default 5 s to start.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 90
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${props})
  if(ARG_LOCKS)
    # Each lock is its own resource, so two tests sharing any one of them never overlap. Set
    # after discovery, from the list of test names it leaves: the discovery's property passing
    # would flatten a list value.
    set(lock_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_locks.cmake)
    file(WRITE ${lock_file}
      "if(${name}_TESTS)\n"
      "  set_tests_properties(\${${name}_TESTS} PROPERTIES RESOURCE_LOCK \"${ARG_LOCKS}\")\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${lock_file})
  endif()
endfunction()

# kivo_add_benchmark(name SOURCES ... [LIBS ...]); built, never run by ctest.
function(kivo_add_benchmark name)
  if(NOT KIVO_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  kivo_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# Sources of one src/ folder: its .cpp files without the tests beside them.
function(kivo_folder_sources out)
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER all EXCLUDE REGEX "_test\\.cpp$")
  set(${out} ${all} PARENT_SCOPE)
endfunction()

function(kivo_folder_tests out)
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# add_subdirectory for every child folder that has a CMakeLists.txt, so parallel work on
# separate folders never edits the same list.
function(kivo_add_child_folders)
  file(GLOB children CONFIGURE_DEPENDS LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
