# Installs the toolkit into WORK_DIR/prefix, checks that every installed
# header is one of the toolkit's public ones, then builds consumer.cpp twice
# against that copy alone and runs both programs:
#   - as a separate CMake project that finds the toolkit with
#     find_package(Quorvane 1.0) (a request for 2.0 must be refused);
#   - with the plain link line the README gives for other build systems.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DPROJECT_DIR=<this folder> -DGENERATOR=... -DCOMPILER=...
#         [-DFLAGS=<sanitizer flags>] "-DPUBLIC=<the toolkit libraries' include folders>" -P check.cmake
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component toolkit
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "installing into ${prefix} failed")
endif()
file(GLOB_RECURSE headers RELATIVE ${prefix}/include ${prefix}/include/*)
foreach(header ${headers})
  set(public FALSE)
  foreach(dir ${PUBLIC})
    if(EXISTS ${dir}/${header})
      set(public TRUE)
    endif()
  endforeach()
  if(NOT public)
    message(FATAL_ERROR "installed header ${header} is not a public header of the toolkit")
  endif()
endforeach()

# The installed package names nothing of this machine outside the prefix (the
# Config file finds OpenCV's headers where the user's OpenCV has them) and no
# empty entry (what a dependency for building only would leave behind):
# entries are separated by ";", and a generator expression of nothing ends in
# ":>".
file(GLOB package_files ${prefix}/lib/cmake/Quorvane/*.cmake)
foreach(package_file ${package_files})
  file(READ ${package_file} text)
  string(REPLACE ";" "|" text "${text}")
  string(REGEX MATCH "[^\n]*[\"|:]/[^\"][^\n]*" absolute "${text}")
  if(absolute)
    message(FATAL_ERROR "${package_file} names a path outside the prefix:\n${absolute}")
  endif()
  string(REGEX MATCHALL "\n  [A-Z_]+ \"[^\"\n]*\"" values "${text}")
  foreach(value ${values})
    string(REGEX REPLACE "^\n  [A-Z_]+ \"(.*)\"$" "\\1" entries "${value}")
    if(entries MATCHES "(^|\\|)(\\||$)" OR entries MATCHES ":>")
      message(FATAL_ERROR "${package_file} holds an empty entry:${value}")
    endif()
  endforeach()
endforeach()

# A frame of the synthetic camera is checked for the scene (consumer.cpp).
set(run_env TX_SYNTHETIC_CAMERAS=Probe Cam|rgb24:640x480@30)
function(run_consumer program)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "${run_env}" ${program} ${WORK_DIR}
                  RESULT_VARIABLE ran OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT ran EQUAL 0)
    message(FATAL_ERROR "${program} answered ${ran}:\n${out}")
  endif()
endfunction()

# 1. find_package(Quorvane): the prefix is the only place it may look.
string(REPLACE ";" " " flags "${FLAGS}")
set(project_dir ${WORK_DIR}/project)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${PROJECT_DIR} -B ${project_dir} -G ${GENERATOR}
                        -DCMAKE_CXX_COMPILER=${COMPILER} -DCMAKE_PREFIX_PATH=${prefix}
                        -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF "-DCMAKE_CXX_FLAGS=${flags}"
                        "-DCMAKE_EXE_LINKER_FLAGS=${flags}"
                RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "find_package(Quorvane) in a separate project failed:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${project_dir} RESULT_VARIABLE built OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "the separate project did not build against the install:\n${out}")
endif()
# Nothing of the build folder is named in its compile and link lines.
file(GLOB_RECURSE build_rules ${project_dir}/build.ninja ${project_dir}/*/link.txt ${project_dir}/*/flags.make)
foreach(rules ${build_rules})
  file(READ ${rules} text)
  string(REPLACE "${WORK_DIR}/" "" text "${text}")
  string(FIND "${text}" "${BUILD_DIR}/" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the separate project reaches into the build folder ${BUILD_DIR} (${rules})")
  endif()
endforeach()
run_consumer(${project_dir}/consumer)

# The package states its version: a request for a later major version is
# refused, naming the version found.
set(newer_dir ${WORK_DIR}/newer)
file(WRITE ${newer_dir}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(WantsNewer LANGUAGES NONE)
find_package(Quorvane 2.0 REQUIRED)
")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${newer_dir} -B ${newer_dir}/build -G ${GENERATOR}
                        -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
                RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(configured EQUAL 0 OR NOT out MATCHES "QuorvaneConfig.cmake, version: 1\\.0\\.0")
  message(FATAL_ERROR "find_package(Quorvane 2.0) was not refused for the installed version 1.0.0:\n${out}")
endif()

# 2. The README's plain link line: our archives in this order, then the
# system libraries pkg-config names.
execute_process(COMMAND pkg-config --cflags opencv4 OUTPUT_VARIABLE cflags OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE found)
execute_process(COMMAND pkg-config --libs opencv4 libavformat libavcodec libswscale libavutil libpng libjpeg
                OUTPUT_VARIABLE libs OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE found_libs)
if(NOT found EQUAL 0 OR NOT found_libs EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know the toolkit's system libraries")
endif()
separate_arguments(cflags UNIX_COMMAND "${cflags}")
separate_arguments(libs UNIX_COMMAND "${libs}")
set(our_libs tx_video tx_camera tx_camera_synthetic tx_engine tx_features tx_images tx_core
             tx_platform_vfw tx_platform_dshow tx_platform_ffmpeg tx_platform_v4l2 tx_platform_jpeg
             tx_platform_gdi tx_platform_win32)
list(TRANSFORM our_libs PREPEND -l)
execute_process(COMMAND ${COMPILER} -std=c++20 ${FLAGS} -I${prefix}/include ${cflags}
                        ${PROJECT_DIR}/consumer.cpp -o ${WORK_DIR}/consumer-plain -L${prefix}/lib ${our_libs}
                        ${libs} -pthread
                RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "the plain link line did not build:\n${out}")
endif()
run_consumer(${WORK_DIR}/consumer-plain)
