# Every dependency comes from a Debian package; debian-packages.txt lists them.
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(Boost REQUIRED COMPONENTS regex)
if(QUILLET_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(QUILLET_BENCH)
  # The reference parser the XML benchmark compares against; nothing else uses it.
  find_package(pugixml REQUIRED)
endif()
