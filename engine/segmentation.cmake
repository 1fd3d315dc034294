# Background and object segmentation: the static background model, colour
# histograms, blob analysis, the per-frame pipeline and the QVSeg functions.
list(APPEND engine_sources
  src/segmentation/otsu.cpp
  src/segmentation/static_background.cpp
  src/segmentation/hsv_planes.cpp
  src/segmentation/color_hist_blob.cpp
  src/segmentation/color_hist.cpp
  src/segmentation/prob_density.cpp
  src/segmentation/histogram_picture.cpp
  src/segmentation/blob_table.cpp
  src/segmentation/object_segmenter.cpp
  src/segmentation/seg_api.cpp)
