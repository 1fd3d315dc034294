# The associative memory: its node tree and its byte form.
list(APPEND features_sources
  src/memory/associative_memory.cpp
  src/memory/associative_memory_blob.cpp)
