# Wraps cmark-gfm's HTML of the user guide in a page with its title and encoding.
execute_process(COMMAND ${CMARK} --unsafe -e table -e autolink ${IN}
                OUTPUT_VARIABLE body RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmark-gfm failed on ${IN}")
endif()
file(WRITE ${OUT} "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Phylomet</title>\n"
     "<style>body{max-width:60em;margin:auto;font-family:sans-serif}img{max-width:100%}"
     "table{border-collapse:collapse}td,th{border:1px solid #aaa;padding:2px 6px}</style>\n"
     "</head><body>\n${body}</body></html>\n")
