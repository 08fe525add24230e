# Compiles through ccache when it is installed (ORVEX_CCACHE=OFF turns it off).
# The cache lives in ccache's default per-user folder, so a fresh clone on the
# same machine reuses the objects of earlier builds:
# - CCACHE_BASEDIR makes the absolute paths under the source tree relative, and
#   CCACHE_NOHASHDIR leaves the build folder out of the hash of debug builds;
# - CCACHE_DEPEND takes the headers from the compiler's own dependency list
#   instead of running the preprocessor a second time on every miss;
# - the sloppiness list lets the precompiled header be cached and used.
option(ORVEX_CCACHE "Compile through ccache when it is installed" ON)
if(NOT ORVEX_CCACHE OR CMAKE_CXX_COMPILER_LAUNCHER)
  return()
endif()
find_program(ORVEX_CCACHE_PROGRAM ccache)
if(NOT ORVEX_CCACHE_PROGRAM)
  message(STATUS "ccache not found: compiling without it")
  return()
endif()
message(STATUS "Compiling through ${ORVEX_CCACHE_PROGRAM}")
set(CMAKE_CXX_COMPILER_LAUNCHER
  ${CMAKE_COMMAND} -E env
  CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
  CCACHE_NOHASHDIR=1
  CCACHE_DEPEND=1
  CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  ${ORVEX_CCACHE_PROGRAM})
