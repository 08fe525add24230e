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
