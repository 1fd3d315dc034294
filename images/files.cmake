# Image files: the format registry, image readers, loading and saving, and the
# JPEG (libjpeg) and PNG (libpng) codecs.
list(APPEND images_sources
  src/files/decoded_size.cpp
  src/files/file_filter.cpp
  src/files/file_streams.cpp
  src/files/image_facts.cpp
  src/files/image_reader.cpp
  src/files/images_info.cpp
  src/files/jpeg_decoder.cpp
  src/files/jpeg_encoder.cpp
  src/files/jpeg_entry_points.cpp
  src/files/jpeg_error_manager.cpp
  src/files/jpeg_stream_destination.cpp
  src/files/jpeg_stream_source.cpp
  src/files/library_message.cpp
  src/files/load_save.cpp
  src/files/png_chunk_watcher.cpp
  src/files/png_decoder.cpp
  src/files/png_encoder.cpp
  src/files/png_entry_points.cpp
  src/files/png_pixel_formats.cpp
  src/files/png_stream_callbacks.cpp
  src/files/registry.cpp
  src/files/resolution.cpp
)
