# The image object: pixel formats, the image record, conversion, palettes, geometry.
list(APPEND images_sources
  src/object/pixel_format.cpp
  src/object/sample_rows.cpp
  src/object/row_converters.cpp
  src/object/simd_rows.cpp
  src/object/conversion.cpp
  src/object/image.cpp
  src/object/image_constructors.cpp
  src/object/image_access.cpp
  src/object/image_pixels.cpp
  src/object/copy_engine.cpp
  src/object/flip.cpp
  src/object/pixel_reverse.cpp
  src/object/rotate.cpp
  src/object/default_palettes.cpp
  src/object/palette.cpp
)
# The pixel loops are written for the vectoriser; give it the full optimiser.
# Nothing here reads floating-point exception flags, so compares and divisions in
# the sample loops may be vectorised (-fno-trapping-math); results are unchanged.
set_source_files_properties(
  src/object/row_converters.cpp src/object/conversion.cpp src/object/sample_rows.cpp
  src/object/flip.cpp src/object/rotate.cpp src/object/simd_rows.cpp
  src/object/pixel_reverse.cpp
  PROPERTIES COMPILE_OPTIONS "-O3;-fno-trapping-math")
