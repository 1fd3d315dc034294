list(APPEND engine_sources
  src/model/model.cpp
  src/model/model_api.cpp
  src/model/model_blob.cpp
  src/model/masks.cpp
  src/model/learning.cpp
  src/model/generalize.cpp)
