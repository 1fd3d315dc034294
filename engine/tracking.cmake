# Tracking: the object tracker and the engine's tracking size.
list(APPEND engine_sources
  src/tracking/point_set_similarity.cpp
  src/tracking/object_tracker.cpp
  src/tracking/tracking_api.cpp)
