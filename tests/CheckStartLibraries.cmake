# Fails when the program links a library that only an optional part needs: each one loaded at start costs time
# before the first window; such parts are modules (Source/modules), loaded when first used.
execute_process(COMMAND ldd ${EXECUTABLE} OUTPUT_VARIABLE libraries RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ldd ${EXECUTABLE} failed")
endif()
if(NOT libraries MATCHES "Qt6Core")
  message(FATAL_ERROR "ldd gave no Qt libraries for ${EXECUTABLE}; the check saw nothing")
endif()
foreach(library opencv curl gmime archive Qt6Multimedia odbc)
  if(libraries MATCHES "lib${library}")
    message(FATAL_ERROR "${EXECUTABLE} links lib${library} at start; load it through a module instead")
  endif()
endforeach()
