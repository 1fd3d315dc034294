# BMP files (read and write), TIFF files (read, every page), and the exchange
# of images with device-independent bitmaps over the GDI stand-in.
list(APPEND images_sources
  src/bmp/codec_io.cpp
  src/bmp/bmp_masks.cpp
  src/bmp/bmp_header.cpp
  src/bmp/bmp_pixels.cpp
  src/bmp/bmp_load.cpp
  src/bmp/bmp_save_types.cpp
  src/bmp/bmp_writer.cpp
  src/bmp/bmp_entry_points.cpp
  src/tiff/tiff_directory.cpp
  src/tiff/tiff_layout.cpp
  src/tiff/tiff_lzw.cpp
  src/tiff/tiff_packbits.cpp
  src/tiff/tiff_predictor.cpp
  src/tiff/tiff_chunks.cpp
  src/tiff/tiff_info.cpp
  src/tiff/tiff_reader.cpp
  src/tiff/tiff_entry_points.cpp
  src/bitmap/image_to_hbitmap.cpp
  src/bitmap/hbitmap_to_image.cpp
  src/bitmap/bit_field_data.cpp
  src/bitmap/dib_data.cpp
)
