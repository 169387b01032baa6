# Build settings shared by every module, and merdal_add_test().

set(MERDAL_WIN32 ${WIN32})

# Both targets format numbers with the C99 printf family (mingw would otherwise
# use the old system runtime's, whose NaN and infinity texts differ).
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -Wno-unused-parameter)
endif()

if(MERDAL_WIN32)
  # Link the compiler runtime in: the plug-in and the stand-in need no DLL
  # beyond Windows' own.
  add_link_options(-static -static-libgcc -static-libstdc++)
  # The same bytes from every build of one commit: no link time in the PE
  # files, and no build paths in what they carry (the source tree and the
  # build tree under fixed names; the later map wins for the build tree
  # inside the source tree). ASLR and DEP stated, not left to defaults.
  add_link_options(-Wl,--no-insert-timestamp -Wl,--dynamicbase -Wl,--nxcompat)
  # Windows XP SP3 and later: the headers declare nothing newer (a call of a
  # later function fails to compile), and the PE headers say 5.1, as XP's own
  # toolsets write them, not the linker's default of NT 4.0.
  add_compile_definitions(_WIN32_WINNT=0x0501 WINVER=0x0501)
  add_link_options(-Wl,--major-os-version=5 -Wl,--minor-os-version=1 -Wl,--major-subsystem-version=5
                   -Wl,--minor-subsystem-version=1)
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=/merdal -ffile-prefix-map=${CMAKE_BINARY_DIR}=/merdal/build)
  # Debug information in every build: the release strips it from the DLL into
  # merdal.dll.debug, which resolves a crash address (-g leaves the code as it is).
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-g>)
endif()

# The version of project(), for the programs and the DLL's version resource.
add_library(merdal_version INTERFACE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/merdal_version.h.in ${CMAKE_BINARY_DIR}/generated/merdal_version.h @ONLY)
target_include_directories(merdal_version INTERFACE ${CMAKE_BINARY_DIR}/generated)

option(MERDAL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(MERDAL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# libFuzzer (clang): the plug-in and the stand-in carry its coverage
# instrumentation, and fuzz/ builds the fuzz target. Used with MERDAL_SANITIZE.
option(MERDAL_FUZZ "Build the libFuzzer target in fuzz/ (clang)" OFF)
if(MERDAL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# GoogleTest: the system package natively, built from its sources for mingw.
if(MERDAL_WIN32)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # SYSTEM: its headers' warnings are not the project's.
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # The win32 thread model's C++ library has no std::mutex, which GoogleTest's
  # one-shot Notification is made of: gtest_notification.h gives it one of
  # Windows' own, in GoogleTest and in every test built on it.
  target_compile_options(gtest PUBLIC "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/gtest_notification.h>")
  add_library(merdal_gtest_main ALIAS gtest_main)
else()
  find_package(GTest REQUIRED)
  add_library(merdal_gtest_main ALIAS GTest::gtest_main)
endif()

# CI builds with MERDAL_WERROR: a warning in the project's own code fails the
# build. Added after GoogleTest's folder, which keeps the options it was
# created with, so only the project's folders (added later) get it.
option(MERDAL_WERROR "Treat compiler warnings in the project's own code as errors" OFF)
if(MERDAL_WERROR AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Werror)
endif()

# merdal_test_timeout(test seconds): how long the test may run natively before
# ctest fails it; a test run under Wine gets two minutes more, for Wine's
# start and the prefix it may have to set up first.
function(merdal_test_timeout test seconds)
  if(MERDAL_WIN32)
    math(EXPR seconds "${seconds} + 120")
  endif()
  set_tests_properties(${test} PROPERTIES TIMEOUT ${seconds})
endfunction()

# merdal_add_test(name SOURCES ... [LIBS ...] [TIMEOUT seconds]): a GoogleTest
# program, run by ctest natively or under Wine (the cross-compiling emulator).
# TIMEOUT as in merdal_test_timeout; 30 s, a unit test's, unless given.
function(merdal_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 30)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} merdal_gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  merdal_test_timeout(${name} ${T_TIMEOUT})
endfunction()

# Code that goes into the plug-in: nothing visible but the entry points, and
# (GCC) no unique symbols, which would keep the library from unloading.
function(merdal_plugin_code target)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT WIN32)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-gnu-unique>)
  endif()
endfunction()

# Windows binaries in one folder, so the loader finds the DLLs beside the
# programs that load them.
if(WIN32)
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endif()

# nlohmann-json, header-only, for the stand-in's fixture and session files. The
# mingw toolchain's find root does not see the Debian package, and /usr/include
# as a whole must not reach a mingw build (its C headers would shadow mingw's),
# so that build gets a copy of just the nlohmann folder.
add_library(merdal_json INTERFACE)
if(WIN32)
  if(NOT EXISTS /usr/include/nlohmann/json.hpp)
    message(FATAL_ERROR "nlohmann/json.hpp not found under /usr/include (package nlohmann-json3-dev)")
  endif()
  file(COPY /usr/include/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/nlohmann_include)
  target_include_directories(merdal_json SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/nlohmann_include)
else()
  find_package(nlohmann_json 3 REQUIRED)
  target_link_libraries(merdal_json INTERFACE nlohmann_json::nlohmann_json)
endif()
