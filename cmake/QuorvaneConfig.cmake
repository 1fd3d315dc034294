# The installed toolkit for CMake programs:
#   find_package(Quorvane REQUIRED)
#   target_link_libraries(app PRIVATE Quorvane::tx_video Quorvane::tx_camera Quorvane::tx_engine)
# Targets: Quorvane::tx_core, tx_images, tx_features, tx_engine, tx_camera and
# tx_video (headers in include/), each carrying the platform layers and the
# system libraries it links; those layers ship as libraries only.
include(CMakeFindDependencyMacro)
find_dependency(Threads)
find_dependency(PNG)
find_dependency(JPEG)
find_dependency(OpenCV COMPONENTS core imgproc video calib3d)
find_dependency(PkgConfig)
# The FFmpeg libraries, under the names the platform layers link them by.
pkg_check_modules(TX_FFMPEG QUIET IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
pkg_check_modules(TX_SWSCALE QUIET IMPORTED_TARGET libswscale libavutil)
if(NOT TX_FFMPEG_FOUND OR NOT TX_SWSCALE_FOUND)
  set(Quorvane_FOUND FALSE)
  set(Quorvane_NOT_FOUND_MESSAGE
      "Quorvane needs FFmpeg's libavformat, libavcodec, libswscale and libavutil (pkg-config found them not)")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/QuorvaneTargets.cmake)
# OpenCV's targets carry no include folder; the feature library's headers (and
# so the engine's users) need OpenCV's, where this machine's OpenCV has them.
set_property(TARGET Quorvane::tx_features APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES ${OpenCV_INCLUDE_DIRS})
