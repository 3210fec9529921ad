# Fails when a part of the editor library includes a header of a part its
# target does not link (cmake -DPART=rtf -DUSES=model -DROOT=... -DSTAMP=...
# -P QvCheckIncludes.cmake). Headers are named from the library's folder
# ("model/ZDocument.h"); ZError.h at its root belongs to model. On success
# writes STAMP, so the build runs the check again only when a file changes.
cmake_minimum_required(VERSION 3.25)
set(allowed ${PART} ${USES})
set(faults "")
file(GLOB files ${ROOT}/${PART}/*)
foreach(file IN LISTS files)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]*)\".*" "\\1" header "${line}")
    if(header MATCHES "^([^/]+)/")
      set(owner ${CMAKE_MATCH_1})
    elseif(header STREQUAL "ZError.h")
      set(owner model)
    elseif(EXISTS ${ROOT}/${header})
      set(owner "the library's root")
    else()
      continue() # generated beside the sources (moc) or the part's own
    endif()
    if(NOT owner IN_LIST allowed)
      file(RELATIVE_PATH shown ${ROOT} ${file})
      string(APPEND faults "\n  ${shown} includes \"${header}\" of ${owner}, "
                           "which qv_zirur_${PART} does not link")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "${PART}/ reaches into another part's room:${faults}")
endif()
file(TOUCH ${STAMP})
