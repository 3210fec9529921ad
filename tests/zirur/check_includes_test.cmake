# The editor library's include check (cmake/QvCheckIncludes.cmake) on a small
# made-up library in WORK: a part that includes only what it links passes and
# leaves its stamp; one that includes another part's header, or a header of
# the library's root, fails and names the file and the header.
cmake_minimum_required(VERSION 3.25)
set(checker ${CMAKE_CURRENT_LIST_DIR}/../../cmake/QvCheckIncludes.cmake)
file(REMOVE_RECURSE ${WORK})
file(WRITE ${WORK}/DocumentIo.h "")
file(WRITE ${WORK}/ZError.h "")
file(WRITE ${WORK}/model/Doc.h "#include \"ZError.h\"\n#include \"model/Other.h\"\n")
file(WRITE ${WORK}/rtf/Reader.cpp "#include \"rtf/Reader.h\"\n#include \"model/Doc.h\"\n#include \"Reader.moc\"\n")
file(WRITE ${WORK}/widget/View.cpp "#include \"model/Doc.h\"\n  #  include \"export/Engine.h\"\n")
file(WRITE ${WORK}/export/Engine.cpp "#include \"DocumentIo.h\"\n")

function(check part uses expectFault)
  file(REMOVE ${WORK}/${part}.stamp)
  execute_process(COMMAND ${CMAKE_COMMAND} -DPART=${part} "-DUSES=${uses}" -DROOT=${WORK}
                          -DSTAMP=${WORK}/${part}.stamp -P ${checker}
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(expectFault STREQUAL "")
    if(NOT rc EQUAL 0 OR NOT EXISTS ${WORK}/${part}.stamp)
      message(FATAL_ERROR "${part}/ should pass the check:\n${err}")
    endif()
  elseif(rc EQUAL 0 OR NOT err MATCHES "${expectFault}" OR EXISTS ${WORK}/${part}.stamp)
    message(FATAL_ERROR "${part}/ should fail naming \"${expectFault}\":\n${err}")
  endif()
endfunction()

check(model "" "")
check(rtf model "")
check(rtf "" "rtf/Reader.cpp includes \"model/Doc.h\" of model")
check(widget model "widget/View.cpp includes \"export/Engine.h\" of export")
check(export model "export/Engine.cpp includes \"DocumentIo.h\" of the library's root")
