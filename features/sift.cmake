# SIFT keypoints: detector, extractor and template.
set(sift_sources
  src/sift/recursive_gaussian.cpp
  src/sift/gradient_table.cpp
  src/sift/sift_gradients.cpp
  src/sift/sift_extrema.cpp
  src/sift/sift_orientation.cpp
  src/sift/sift_descriptor.cpp
  src/sift/sift_detector.cpp
  src/sift/extractor_sift.cpp
  src/sift/template_sift.cpp)
# Keypoints must come out bit-identical whatever the vector width or thread count:
# no fused multiply-adds, and full optimisation for the filters' vector loops.
set_source_files_properties(${sift_sources} PROPERTIES
  COMPILE_OPTIONS "-ffp-contract=off;$<$<NOT:$<CONFIG:Debug>>:-O3>")
list(APPEND features_sources ${sift_sources})

# The SIFT tests and the benchmark compare with OpenCV's own SIFT (features2d) and
# read the sample images with imgcodecs; the benchmark also runs VLFeat when it is
# installed. Linked once the test and benchmark programs exist.
function(tx_sift_link_peers)
  find_package(OpenCV QUIET COMPONENTS core imgproc imgcodecs features2d)
  foreach(target sift_detector_test sift_extractor_test sift_template_test sift_recursive_gaussian_test
                 lumidor_media_test lumidor_worker_pool_test sift_bench)
    if(TARGET ${target})
      target_link_libraries(${target} PRIVATE opencv_imgcodecs opencv_features2d)
    endif()
  endforeach()
  if(TARGET sift_bench)
    find_path(TX_VLFEAT_INCLUDE_DIR vl/sift.h)
    find_library(TX_VLFEAT_LIBRARY vl)
    if(TX_VLFEAT_INCLUDE_DIR AND TX_VLFEAT_LIBRARY)
      target_include_directories(sift_bench PRIVATE ${TX_VLFEAT_INCLUDE_DIR})
      target_link_libraries(sift_bench PRIVATE ${TX_VLFEAT_LIBRARY})
      target_compile_definitions(sift_bench PRIVATE TX_HAVE_VLFEAT=1)
    endif()
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tx_sift_link_peers)
