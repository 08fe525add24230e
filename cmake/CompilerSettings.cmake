# One INTERFACE target carries the compile settings of every target of the project.
add_library(orvex_build_settings INTERFACE)
target_compile_features(orvex_build_settings INTERFACE cxx_std_20)
target_compile_options(orvex_build_settings INTERFACE
  $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -pedantic>
  $<$<CXX_COMPILER_ID:MSVC>:/W4 /utf-8>)
target_compile_definitions(orvex_build_settings INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_USE_QSTRINGBUILDER
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_CONTEXTLESS_CONNECT
  QT_NO_KEYWORDS)

# ORVEX_SANITIZE: every target is compiled and linked with AddressSanitizer and
# UndefinedBehaviorSanitizer. Any report is fatal, so a test that triggers one fails.
# GCC leaves float-cast-overflow out of "undefined"; it is named on its own.
if(ORVEX_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    message(FATAL_ERROR "ORVEX_SANITIZE needs GCC or Clang")
  endif()
  set(orvex_sanitize_flags
    -fsanitize=address,undefined,float-cast-overflow
    -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  target_compile_options(orvex_build_settings INTERFACE ${orvex_sanitize_flags})
  target_link_options(orvex_build_settings INTERFACE ${orvex_sanitize_flags})
endif()

# LLVM's linker, when installed, links the test programs several times faster
# than the default one (ORVEX_LLD=OFF keeps the default).
option(ORVEX_LLD "Link with lld when it is installed" ON)
if(ORVEX_LLD AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld ORVEX_HAVE_LLD)
  if(ORVEX_HAVE_LLD)
    target_link_options(orvex_build_settings INTERFACE -fuse-ld=lld)
  endif()
endif()
