# What the zip holds must start on a Windows that has nothing but Windows: every DLL that
# a program or a DLL of the zip imports is one of Windows' own (a file of the Windows
# system folder, here the Wine prefix's, or an API set, api-ms-win-* and ext-ms-*, which
# the loader maps without a file) or a DLL at the top of the zip, beside the programs,
# where the loader looks first. The zip's content is installed into a folder of its own,
# as `cpack -G ZIP` would put it.
# Usage: cmake -DOBJDUMP=... -DBUILD=build-folder -DSTAGE=folder -DWINE_RUN=cmake/wine-run.sh
#              -DWINEPREFIX=... -P windows_zip_dlls_test.cmake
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

file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${STAGE}
  OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The zip's content could not be installed from ${BUILD}")
endif()
file(GLOB beside RELATIVE ${STAGE} ${STAGE}/*.dll)
string(TOLOWER "${beside}" beside)
file(GLOB_RECURSE binaries ${STAGE}/*.exe ${STAGE}/*.dll)
if(NOT binaries)
  message(FATAL_ERROR "The zip holds no program")
endif()

set(missing)
foreach(binary IN LISTS binaries)
  execute_process(COMMAND ${OBJDUMP} -p ${binary} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} could not read ${binary}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
  file(RELATIVE_PATH shown ${STAGE} ${binary})
  set(dlls)
  foreach(line IN LISTS imports)
    string(REPLACE "DLL Name: " "" dll "${line}")
    list(APPEND dlls ${dll})
    string(TOLOWER "${dll}" name)
    if(NOT name IN_LIST system_files AND NOT name IN_LIST beside AND NOT name MATCHES "^(api|ext)-ms-")
      list(APPEND missing "${shown} needs ${dll}")
    endif()
  endforeach()
  list(JOIN dlls " " dlls)
  message(STATUS "${shown} imports ${dlls}")
endforeach()
if(missing)
  list(JOIN missing "\n  " text)
  message(FATAL_ERROR "The zip lacks DLLs that Windows lacks too:\n  ${text}")
endif()
