# cmake -DCPACK=... -DBUILD_DIR=... [-DMANUALS=ON] -P check_package.cmake
# Makes the Windows ZIP with CPack and checks that it holds what users need.
execute_process(COMMAND ${CPACK} -G ZIP --config ${BUILD_DIR}/CPackConfig.cmake
    WORKING_DIRECTORY ${BUILD_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cpack failed:\n${out}\n${err}")
endif()
# The manual pages, as HTML, when the build had mandoc to render them.
set(manuals)
if(MANUALS)
    set(manuals share/doc/quarvel/quarvel.3.html share/doc/quarvel/quarvel_StartThread.3.html)
endif()
file(GLOB zips ${BUILD_DIR}/quarvel-*.zip)
list(GET zips 0 zip)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zip} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
message(STATUS "${zip}:\n${listing}")
foreach(wanted bin/quarvel.dll lib/libquarvel.dll.a lib/quarvel.lib quarvel.def
        include/quarvel.h README.md lib/cmake/quarvel/quarvelConfig.cmake lib/pkgconfig/quarvel.pc
        ${manuals})
    string(FIND "${listing}" "/${wanted}\n" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "${wanted} is missing from ${zip}")
    endif()
endforeach()
