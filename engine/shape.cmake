list(APPEND engine_sources
  src/shape/segment_geometry.cpp
  src/shape/shape.cpp
  src/shape/shape_validity.cpp
  src/shape/shape_blob.cpp
  src/shape/shape_api.cpp)
