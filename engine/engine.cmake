list(APPEND engine_sources
  src/engine/engine.cpp
  src/engine/parameter_table.cpp)
