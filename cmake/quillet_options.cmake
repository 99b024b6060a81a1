# Compiler settings shared by every target of the project.
add_library(quillet_options INTERFACE)
target_compile_features(quillet_options INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(quillet_options INTERFACE -Wall -Wextra -Wpedantic)
# The loopback servers (simulator, test servers) take many connections at once: five workers each
# open several. With the HTTP library's backlog of 5 the kernel drops connection attempts beyond it,
# and each dropped attempt costs its client a second before it tries again.
target_compile_definitions(quillet_options INTERFACE CPPHTTPLIB_LISTEN_BACKLOG=1024)

# The version has one home, project(VERSION ...); programs read it from quillet_version.h.
configure_file(${CMAKE_CURRENT_LIST_DIR}/quillet_version.h.in ${CMAKE_BINARY_DIR}/generated/quillet_version.h @ONLY)
target_include_directories(quillet_options INTERFACE ${CMAKE_BINARY_DIR}/generated)

# Address-sanitized code at -O0 runs the tests several times slower than it needs to; -O1 keeps
# the reports exact, and line tables are all a report needs for its stack.
if(QUILLET_SANITIZE STREQUAL "address")
  target_compile_options(quillet_options INTERFACE -O1 -g1)
endif()
if(QUILLET_SANITIZE STREQUAL "address")
  target_compile_options(quillet_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(quillet_options INTERFACE -fsanitize=address,undefined)
elseif(QUILLET_SANITIZE STREQUAL "thread")
  target_compile_options(quillet_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(quillet_options INTERFACE -fsanitize=thread)
elseif(NOT QUILLET_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QUILLET_SANITIZE must be empty, address or thread")
endif()

# The tests' own code needs no optimisation of its own: at -O1 with line tables it builds in half
# the time of -O2 with full debug information, while the code under test keeps the build's settings.
add_library(quillet_test_options INTERFACE)
target_compile_options(quillet_test_options INTERFACE -O1 -g1)
# lld links the test programs in a fifth of the default linker's time; the programs shipped keep it.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld QUILLET_HAVE_LLD)
if(QUILLET_HAVE_LLD)
  target_link_options(quillet_test_options INTERFACE -fuse-ld=lld)
endif()

# Fuzz builds instrument every library for coverage; the fuzz targets add the fuzzer's main.
if(QUILLET_FUZZ)
  target_compile_options(quillet_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

find_program(QUILLET_CCACHE ccache)
if(QUILLET_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${QUILLET_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QUILLET_CCACHE})
endif()
