# Media (images lent to OpenCV) and the worker pool, shared by the extractors.
list(APPEND features_sources src/common/media.cpp src/common/worker_pool.cpp)
