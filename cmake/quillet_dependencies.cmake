# Every dependency comes from a Debian package; debian-packages.txt lists them.
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(CURL REQUIRED)
# The simulator serves with cpp-httplib; loopback tests use it too.
find_package(PkgConfig REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(Boost REQUIRED COMPONENTS regex)
if(QUILLET_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(QUILLET_TESTS OR QUILLET_BENCH)
  # A reference XML parser: the simulator's tests read its answers with it and the XML benchmark
  # compares against it. The tool itself never uses it.
  find_package(pugixml REQUIRED)
endif()
