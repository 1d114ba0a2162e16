# cmake -DGROFF=groff -DPAGE=doc/kelp.1 -P CheckManPage.cmake: fails when groff, with every
# warning on, says anything at all about the page.
execute_process(COMMAND ${GROFF} -man -Wall -ww -z ${PAGE}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "groff on ${PAGE} (status ${status}):\n${out}")
endif()
