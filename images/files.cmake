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

# The JPEG and PNG tests compare decoded pixels with OpenCV's imread, a peer
# over the same libjpeg-turbo and libpng. The test programs are made after
# every area's list is read, so they are linked to it at the end of this folder.
if(TX_BUILD_TESTS)
  find_package(OpenCV QUIET COMPONENTS core imgcodecs)
  if(OpenCV_FOUND)
    function(tx_link_codec_tests_to_opencv)
      foreach(test jpeg_test png_test)
        if(TARGET ${test})
          target_link_libraries(${test} PRIVATE opencv_core opencv_imgcodecs)
          target_compile_definitions(${test} PRIVATE TX_HAVE_OPENCV=1)
        endif()
      endforeach()
    endfunction()
    cmake_language(DEFER CALL tx_link_codec_tests_to_opencv)
  endif()
endif()
