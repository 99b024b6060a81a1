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
  # The simulator's tests read its item answers with a reference XML parser.
  find_package(pugixml REQUIRED)
endif()
