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
