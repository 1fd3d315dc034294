# The SIFT matcher: exact nearest neighbours, pose votes, hypotheses and their scores.
list(APPEND features_sources
  src/matcher/nearest_neighbour.cpp
  src/matcher/nearest_neighbour_x86.cpp
  src/matcher/keypoint_set.cpp
  src/matcher/histogram_peaks.cpp
  src/matcher/pose_voting.cpp
  src/matcher/hypothesis_assignment.cpp
  src/matcher/sift_match_core.cpp
  src/matcher/match_details.cpp
  src/matcher/matcher_sift.cpp)

# The matcher's tests and benchmark compare with OpenCV's SIFT, brute-force
# matcher and homography fit, and read the sample images with OpenCV.
find_package(OpenCV REQUIRED COMPONENTS core imgcodecs features2d calib3d)
function(tx_link_matcher_peers)
  foreach(target sift_matcher_test sift_matcher_nn_test sift_matcher_voting_test sift_matcher_accuracy_test
                 sift_matcher_bench)
    if(TARGET ${target})
      target_link_libraries(${target} PRIVATE opencv_imgcodecs opencv_features2d opencv_calib3d)
    endif()
  endforeach()
endfunction()
# The test and benchmark programs are made later (tests at the end of this folder,
# benchmarks in bench/), so the link is added once the whole project is read.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tx_link_matcher_peers)
