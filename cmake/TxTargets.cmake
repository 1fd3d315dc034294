# Shared helpers for the project's targets.

# Folder of the sample images and videos that Debian's opencv-doc package ships;
# tests that need real pictures skip themselves when it is absent.
set(TX_TEST_DATA_DIR "/usr/share/doc/opencv-doc/examples/data" CACHE PATH "Sample images for tests")

# tx_add_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...] [INSTALL | SHIP])
# A static library with a public include/ folder beside its CMakeLists.txt.
# INSTALL (the toolkit's libraries) puts the library and that folder into an
# installed copy; SHIP (the platform layers and scenes below them) puts the
# library alone, never its headers. Both join the exported package
# (Quorvane::<name>, cmake/QuorvaneConfig.cmake), which carries what each
# links. The internal interfaces (*_internal) are for building only: they
# are the library's own link libraries, never part of what it carries, and
# each library that uses one names the libraries it stands for itself.
function(tx_add_library name)
  cmake_parse_arguments(ARG "INSTALL;SHIP" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  set(internal_deps ${ARG_PRIVATE_DEPS})
  list(FILTER internal_deps INCLUDE REGEX "_internal$")
  set(private_deps ${ARG_PRIVATE_DEPS})
  list(FILTER private_deps EXCLUDE REGEX "_internal$")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${private_deps})
  # Not through target_link_libraries: a static library's private link
  # libraries join what it carries, and an installed copy would carry an
  # empty entry for each internal interface.
  set_property(TARGET ${name} APPEND PROPERTY LINK_LIBRARIES ${internal_deps})
  if(ARG_INSTALL)
    target_include_directories(${name} INTERFACE $<INSTALL_INTERFACE:include>)
    install(DIRECTORY include/ DESTINATION include COMPONENT toolkit)
  endif()
  if(ARG_INSTALL OR ARG_SHIP)
    install(TARGETS ${name} EXPORT QuorvaneTargets ARCHIVE DESTINATION lib COMPONENT toolkit)
  endif()
endfunction()

# tx_add_test(<name> SOURCES ... DEPS ...)
# A GoogleTest program registered with CTest, test by test.
function(tx_add_test name)
  if(NOT TX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} ${TX_PEER_LIBS} tx_test_support GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_compile_definitions(${name} PRIVATE TX_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TX_TEST_TMPDIR=${CMAKE_CURRENT_BINARY_DIR}")
endfunction()

# tx_add_tests_in(<folder> DEPS ...)
# One GoogleTest program per <folder>/*_test.cpp, named after the file.
function(tx_add_tests_in folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB test_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  foreach(file ${test_files})
    get_filename_component(stem ${file} NAME_WE)
    tx_add_test(${stem} SOURCES ${file} DEPS ${ARG_DEPS})
  endforeach()
endfunction()

# A separate project that finds the installed toolkit as a CMake user does,
# and the same program built with the README's plain link line: both must
# link and run against the install alone.
if(TX_BUILD_TESTS)
  # Sanitized libraries need the sanitizers' runtimes in the program too.
  set(consumer_flags)
  if(TX_SANITIZE OR TX_FUZZ)
    set(consumer_flags -fsanitize=address,undefined)
  elseif(TX_TSAN)
    set(consumer_flags -fsanitize=thread)
  endif()
  add_test(NAME public_api_consumer
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DWORK_DIR=${CMAKE_BINARY_DIR}/public-api
            -DPROJECT_DIR=${CMAKE_CURRENT_LIST_DIR}/public_api -DGENERATOR=${CMAKE_GENERATOR}
            -DCOMPILER=${CMAKE_CXX_COMPILER} "-DFLAGS=${consumer_flags}"
            "-DPUBLIC=${PROJECT_SOURCE_DIR}/core/include;${PROJECT_SOURCE_DIR}/images/include;${PROJECT_SOURCE_DIR}/features/include;${PROJECT_SOURCE_DIR}/engine/include;${PROJECT_SOURCE_DIR}/camera/include;${PROJECT_SOURCE_DIR}/camera/video/include"
            -P ${CMAKE_CURRENT_LIST_DIR}/public_api/check.cmake)
  set_tests_properties(public_api_consumer PROPERTIES TIMEOUT 600)
endif()

# tx_add_gui_test(<name> SOURCES ... DEPS ... [LIBS_ONLY] [WORKING_DIRECTORY dir]
#                 [SUPPRESSIONS dir] [ENVIRONMENT var=value ...])
# A test program that opens windows: it runs under a virtual X display of its
# own (run_on_virtual_display.sh). A window test counts as one of ctest's
# processors: most of its time the program and its X server wait, for the
# windows as people do, and the tests hold on a fully loaded machine. On a
# machine that has not run the tests before, ctest starts the window tests
# before the others (the longest first, as tx_test_seconds tells them), so
# that they are not left to the end. SUPPRESSIONS names a folder holding
# lsan.supp and tsan.supp for the toolkit's own libraries (they matter in
# sanitizer builds only).
set(TX_GUI_TEST_TIMEOUT 300)  # seconds
function(tx_add_gui_test name)
  if(NOT TX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "WORKING_DIRECTORY;SUPPRESSIONS" "SOURCES;DEPS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} ${TX_PEER_LIBS} GTest::gtest)
  # The program knows ctest's limit, so that a watchdog of its own can say
  # where it hangs before ctest ends it.
  set(timeout ${TX_GUI_TEST_TIMEOUT})
  target_compile_definitions(${name} PRIVATE TX_TEST_DATA_DIR="${TX_TEST_DATA_DIR}"
    TX_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}" TX_GUI_TEST_TIMEOUT=${timeout})
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/cmake/run_on_virtual_display.sh $<TARGET_FILE:${name}>
           WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
  set(environment GDK_BACKEND=x11 NO_AT_BRIDGE=1 TX_TEST_TMPDIR=${CMAKE_CURRENT_BINARY_DIR} ${ARG_ENVIRONMENT})
  if(ARG_SUPPRESSIONS)
    list(APPEND environment LSAN_OPTIONS=suppressions=${ARG_SUPPRESSIONS}/lsan.supp)
    if(EXISTS ${ARG_SUPPRESSIONS}/tsan.supp)
      list(APPEND environment TSAN_OPTIONS=suppressions=${ARG_SUPPRESSIONS}/tsan.supp)
    endif()
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} COST 10
                       ENVIRONMENT "${environment}")
endfunction()

# tx_test_seconds(<test>=<seconds> ...)
# About how long each test runs in the plain build, for ctest's order on a
# machine without times of its own: longer tests start first. Tests not
# built here are skipped.
function(tx_test_seconds)
  foreach(entry ${ARGN})
    string(REPLACE "=" ";" pair ${entry})
    list(GET pair 0 test)
    list(GET pair 1 seconds)
    if(TEST ${test})
      set_tests_properties(${test} PROPERTIES COST ${seconds})
    endif()
  endforeach()
endfunction()
