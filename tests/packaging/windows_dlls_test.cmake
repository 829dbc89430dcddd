# kelvoran-pack.exe must start on a Windows that has nothing but Windows, as the zip holds
# the program alone: every DLL it imports must be one of Windows' own, a file of the
# Windows system folder (here the Wine prefix's) or an API set (api-ms-win-*, ext-ms-*),
# which the loader maps without a file. A MinGW runtime DLL (libstdc++-6.dll,
# libwinpthread-1.dll, libgcc_s_seh-1.dll) means the program was not linked statically.
# Usage: cmake -DOBJDUMP=... -DPROGRAM=kelvoran-pack.exe -DWINE_RUN=cmake/wine-run.sh
#              -DWINEPREFIX=... -P windows_dlls_test.cmake
cmake_minimum_required(VERSION 3.22)
execute_process(COMMAND ${WINE_RUN} ${WINEPREFIX} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The Wine prefix ${WINEPREFIX} could not be made")
endif()
file(GLOB system_files RELATIVE ${WINEPREFIX}/drive_c/windows/system32
  ${WINEPREFIX}/drive_c/windows/system32/*.dll)
string(TOLOWER "${system_files}" system_files)
if(NOT "kernel32.dll" IN_LIST system_files)
  message(FATAL_ERROR "No kernel32.dll in the Wine prefix ${WINEPREFIX}: not a Windows system folder")
endif()

execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
if(NOT imports)
  message(FATAL_ERROR "${PROGRAM} imports no DLL: not a program objdump reads")
endif()
set(foreign)
foreach(line IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${line}")
  string(TOLOWER "${dll}" name)
  if(NOT name IN_LIST system_files AND NOT name MATCHES "^(api|ext)-ms-")
    list(APPEND foreign ${dll})
  endif()
  message(STATUS "imports ${dll}")
endforeach()
if(foreign)
  message(FATAL_ERROR "${PROGRAM} needs DLLs that Windows lacks: ${foreign}")
endif()
