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
