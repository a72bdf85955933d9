# Tests of Windows programs run under Wine, all in one prefix with one
# wineserver kept alive for the whole run. The presets share one prefix
# between all Windows builds, so that it is made only once; another build
# may name its own.
set(QUARVEL_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix for the tests")

if(CMAKE_CROSSCOMPILING AND WIN32)
    add_test(NAME wine.start
        COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-session start ${QUARVEL_WINEPREFIX})
    add_test(NAME wine.stop
        COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-session stop ${QUARVEL_WINEPREFIX})
    set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
    set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)
endif()

# add_test() plus, for Windows programs, the Wine prefix and session.
function(quarvel_add_test)
    cmake_parse_arguments(ARG "" "NAME" "COMMAND" ${ARGN})
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_COMMAND})
    if(CMAKE_CROSSCOMPILING AND WIN32)
        set_tests_properties(${ARG_NAME} PROPERTIES
            FIXTURES_REQUIRED wine
            ENVIRONMENT "WINEPREFIX=${QUARVEL_WINEPREFIX}"
            TIMEOUT 600)
    endif()
endfunction()
