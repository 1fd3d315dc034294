# Replays a fuzz target's corpus with TMPDIR an empty folder of the test's own:
# the replay must pass and leave the folder as empty as it found it. A target
# that writes files (WRITES_FILES) must also write them nowhere else: with
# TMPDIR naming a file rather than a folder, it has nowhere to write and fails.
#   cmake -DREPLAY=<program> -DCORPUS=<folder> -DWORK_DIR=<folder> [-DWRITES_FILES=ON] -P replay_check.cmake
set(tmp ${WORK_DIR}/tmp)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${tmp})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${tmp} ${REPLAY} ${CORPUS}
                RESULT_VARIABLE replayed OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(NOT replayed EQUAL 0)
  message(FATAL_ERROR "the replay answered ${replayed}")
endif()
file(GLOB left RELATIVE ${tmp} ${tmp}/*)
if(left)
  message(FATAL_ERROR "the replay left ${left} in its TMPDIR")
endif()

if(WRITES_FILES)
  file(TOUCH ${WORK_DIR}/not-a-folder)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${WORK_DIR}/not-a-folder ${REPLAY} ${CORPUS}
                  RESULT_VARIABLE replayed OUTPUT_QUIET ERROR_QUIET)
  if(replayed EQUAL 0)
    message(FATAL_ERROR "the replay passed with TMPDIR a file: it wrote its files elsewhere")
  endif()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
