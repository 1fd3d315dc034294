# Recognition: the model registry, matching and grouping, transform fitting and
# verification, result building and the result getters.
list(APPEND engine_sources
  src/recognition/model_registry.cpp
  src/recognition/matching_detail_list.cpp
  src/recognition/similarity_transform.cpp
  src/recognition/perspective_fit.cpp
  src/recognition/ellipse_test.cpp
  src/recognition/grouping.cpp
  src/recognition/texture_verification.cpp
  src/recognition/result_transform.cpp
  src/recognition/result_building.cpp
  src/recognition/recognize.cpp
  src/recognition/details_api.cpp)
