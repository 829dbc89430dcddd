# Cross-builds for 64-bit Windows with Debian's mingw-w64 (scripts/build-windows.sh):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The programs and the test programs run under Wine (cmake/wine-run.sh), so ctest works
# in the build folder as on Linux.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix thread variant: its libstdc++ has std::thread and std::mutex (over
# winpthreads), which the batch's workers use; the win32 variant of GCC 12 has neither.
set(KELVORAN_MINGW_TARGET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KELVORAN_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KELVORAN_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${KELVORAN_MINGW_TARGET}-windres)

# Libraries, headers and packages come from the Windows tree only: one from the host
# would link or compile against glibc. Programs (scdoc, zip, wine) are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${KELVORAN_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and gtest_discover_tests start every .exe through Wine, in a Wine prefix of the
# build folder's own: nothing of the user's ~/.wine is read or changed, and two build
# folders never share one. try_compile projects read this file too; they run nothing.
set(KELVORAN_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH
  "The Wine prefix in which the tests run the Windows programs")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${KELVORAN_WINEPREFIX})
