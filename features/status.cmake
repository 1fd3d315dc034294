# The error status of the OpenCV 1.0 convention (cvError, cvGetErrStatus).
list(APPEND features_sources src/status/error_status.cpp)
