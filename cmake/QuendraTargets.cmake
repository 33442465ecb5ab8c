# Each subsystem folder of src/ becomes an object library (so one subsystem can be
# compiled on its own: `ninja quendra_colour`), and all of them together form the
# static core library `quendra_core` that the plug-in, the host and the tests link.
# Files named exports.cpp belong to the shared plug-in only.

set(QUENDRA_SUBSYSTEMS platform model colour separation output plugin profiles charts gamut_tools settings_ui boundary)

function(quendra_add_core)
  set(objects)
  foreach(sub IN LISTS QUENDRA_SUBSYSTEMS)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/src/${sub}/*.cpp ${PROJECT_SOURCE_DIR}/src/${sub}/*.c)
    list(FILTER srcs EXCLUDE REGEX "/src/platform/qt/")
    list(FILTER srcs EXCLUDE REGEX "/win32/")   # the Windows build's own files (cmake/QuendraWindows.cmake)
    list(FILTER srcs EXCLUDE REGEX "/exports\\.cpp$")
    if(srcs)
      add_library(quendra_${sub} OBJECT ${srcs})
      target_include_directories(quendra_${sub} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
      # CUPS is only compiled against: platform/cups_library.cpp loads it with the first call.
      target_include_directories(quendra_${sub} PUBLIC ${CUPS_INCLUDE_DIRS})
      target_link_libraries(quendra_${sub} PUBLIC PkgConfig::CAIRO PkgConfig::FONTCONFIG PkgConfig::LCMS2
                            PNG::PNG JPEG::JPEG TIFF::TIFF Threads::Threads)
      list(APPEND objects $<TARGET_OBJECTS:quendra_${sub}>)
    endif()
  endforeach()
  add_library(quendra_core STATIC ${objects})
  target_include_directories(quendra_core PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
  target_include_directories(quendra_core PUBLIC ${CUPS_INCLUDE_DIRS})
  target_link_libraries(quendra_core PUBLIC PkgConfig::CAIRO PkgConfig::FONTCONFIG PkgConfig::LCMS2
                        PNG::PNG JPEG::JPEG TIFF::TIFF Threads::Threads ${CMAKE_DL_LIBS})
endfunction()

# One GoogleTest executable per folder of tests/: tests/<sub>/*.cpp -> test_<sub>.
function(quendra_add_test_suite sub)
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${sub}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${sub} ${srcs} ${PROJECT_SOURCE_DIR}/tests/support/test_support.cpp
                 ${PROJECT_SOURCE_DIR}/tests/support/cli_runner.cpp)
  target_include_directories(test_${sub} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_${sub} PRIVATE quendra_core GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(test_${sub} PRIVATE
      QUENDRA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      QUENDRA_BINARY_DIR="${PROJECT_BINARY_DIR}"
      QUENDRA_PLUGIN_PATH="$<TARGET_FILE:Quendra_Pro>"
      QUENDRA_CLI_PATH="$<TARGET_FILE:quendra>")
  add_dependencies(test_${sub} Quendra_Pro quendra)
  gtest_discover_tests(test_${sub}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen\\;QUENDRA_SHARED_DATA=${PROJECT_SOURCE_DIR}/../shared/data"
      ${ARGN})
endfunction()
