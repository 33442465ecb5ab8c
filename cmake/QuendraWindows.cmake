# The 32-bit Windows plug-in Quendra_Pro.drv, cross-built with MinGW-w64 from the same
# sources as the Linux build (cmake/toolchain-mingw-i686.cmake). The core files that
# need libraries or system calls Windows does not have are replaced by the Windows
# forms in the win32/ folders; the exports reach the host through register-convention
# thunks generated from one table (src/boundary/win32/exports.table).
#
# Left out of the DLL: every core file that includes a header of a library or system
# call MinGW does not have (found by the scan below: today picture files, replaced by
# platform/win32/image_io.cpp, LittleCMS for the printer model, the profile compiler
# and the colour-quality tools; listed below, the terminal's signal catcher). The upload
# message and the test prints are built; charts/win32/mail_program.cpp finds and starts the mail program.
# Nothing the 32 exports reach needs the rest: the DLL is linked with --no-undefined, so a
# file left out that an export needs fails the build.

enable_language(ASM)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Every file of src/ but the Qt backend (platform/qt: the Windows build has no Qt).
# A core file is replaced by the file of the same name in a win32/ folder; the terminal's
# spool and status lines are replaced by win32/terminal_ui.cpp.
file(GLOB_RECURSE win32_forms CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*/win32/*.cpp)
set(QUENDRA_WINDOWS_REPLACED_NAMES)
foreach(f IN LISTS win32_forms)
  get_filename_component(name ${f} NAME)
  list(APPEND QUENDRA_WINDOWS_REPLACED_NAMES ${name})
endforeach()
set(QUENDRA_WINDOWS_REPLACED platform/ui_spool.cpp platform/ui_status.cpp)
# POSIX calls without a header of their own: signal actions (localtime_r, newlocale and strftime_l
# for the test prints are given in platform/win32/posix_compat.h).
set(QUENDRA_WINDOWS_POSIX_ONLY platform/terminal_window.cpp)
set(QUENDRA_WINDOWS_MISSING_HEADERS
    "lcms2\\.h|png\\.h|jpeglib\\.h|tiffio\\.h|cairo|fontconfig/|cups/|sys/wait\\.h|sys/statvfs\\.h|termios\\.h|poll\\.h|pwd\\.h|sys/file\\.h|sys/socket\\.h|spawn\\.h|dlfcn\\.h")

set(win_sources)
set(win_left_out)
file(GLOB_RECURSE core_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.cpp)
list(FILTER core_srcs EXCLUDE REGEX "/src/platform/qt/|/win32/")
foreach(f IN LISTS core_srcs)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${f})
  get_filename_component(name ${f} NAME)
  if(rel IN_LIST QUENDRA_WINDOWS_REPLACED OR name IN_LIST QUENDRA_WINDOWS_REPLACED_NAMES OR name STREQUAL "exports.cpp")
    continue()
  endif()
  file(STRINGS ${f} missing REGEX "^#include <(${QUENDRA_WINDOWS_MISSING_HEADERS})")
  if(missing OR rel IN_LIST QUENDRA_WINDOWS_POSIX_ONLY)
    list(APPEND win_left_out ${rel})
  else()
    list(APPEND win_sources ${f})
  endif()
endforeach()
list(APPEND win_sources ${win32_forms})
string(REPLACE ";" ", " win_left_out_text "${win_left_out}")
message(STATUS "Left out of the Windows DLL (they need what MinGW lacks): ${win_left_out_text}")

# Doubles in SSE registers as on x86-64 (the x87 unit's 80-bit intermediates would
# change table values and so the print file), and a stack aligned on entry to every
# function that needs it: Windows callers promise only 4 bytes.
set(QUENDRA_WINDOWS_FLAGS -msse2 -mfpmath=sse -mstackrealign)
set(QUENDRA_WINDOWS_DEFINES QUENDRA_API= NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
set(QUENDRA_WINDOWS_LIBS gdi32 user32 advapi32 winspool kernel32)

add_library(quendra_core_win STATIC ${win_sources})
target_include_directories(quendra_core_win PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
target_compile_definitions(quendra_core_win PUBLIC ${QUENDRA_WINDOWS_DEFINES})
target_compile_options(quendra_core_win PUBLIC ${QUENDRA_WINDOWS_FLAGS}
    PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${PROJECT_SOURCE_DIR}/src/platform/win32/posix_compat.h>")

set(thunks_table ${PROJECT_SOURCE_DIR}/src/boundary/win32/exports.table)
set(thunks_asm ${CMAKE_CURRENT_BINARY_DIR}/quendra_thunks.S)
set(thunks_def ${CMAKE_CURRENT_BINARY_DIR}/Quendra_Pro.def)
add_custom_command(
  OUTPUT ${thunks_asm} ${thunks_def}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/win32_thunks/gen_thunks.py ${thunks_table} ${thunks_asm}
          ${thunks_def}
  DEPENDS ${thunks_table} ${PROJECT_SOURCE_DIR}/tools/win32_thunks/gen_thunks.py
  COMMENT "Register-convention thunks and Quendra_Pro.def from the export table"
  VERBATIM)

file(GLOB_RECURSE exports_cpp ${PROJECT_SOURCE_DIR}/src/*/exports.cpp)
list(FILTER exports_cpp EXCLUDE REGEX "/win32/")
add_library(Quendra_Pro SHARED ${exports_cpp} ${thunks_asm} ${thunks_def})
set_target_properties(Quendra_Pro PROPERTIES PREFIX "" SUFFIX ".drv" OUTPUT_NAME "Quendra_Pro")
target_compile_options(Quendra_Pro PRIVATE
    "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${PROJECT_SOURCE_DIR}/src/platform/win32/posix_compat.h>")
target_link_libraries(Quendra_Pro PRIVATE quendra_core_win ${QUENDRA_WINDOWS_LIBS})
# Only system DLLs: the C++ run time, libgcc and the thread library linked in.
target_link_options(Quendra_Pro PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--no-undefined)

# The test host: a console program that loads the DLL as a host does (tests/windows).
add_executable(quendra_windows_host ${PROJECT_SOURCE_DIR}/tests/windows/test_host.cpp
               ${PROJECT_SOURCE_DIR}/tests/windows/register_call.S)
target_include_directories(quendra_windows_host PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_compile_definitions(quendra_windows_host PRIVATE NOMINMAX)
target_compile_options(quendra_windows_host PRIVATE -msse2 -mfpmath=sse)
target_link_libraries(quendra_windows_host PRIVATE winspool gdi32 user32 advapi32)
target_link_options(quendra_windows_host PRIVATE -static -static-libgcc -static-libstdc++)
add_dependencies(quendra_windows_host Quendra_Pro)
