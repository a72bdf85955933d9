# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DTOOL=... -DOPTIONS=a,b,... -DINPUT=... -DOUTPUT=... -P run_to_file.cmake
# Runs TOOL OPTIONS INPUT with its standard output into OUTPUT, for build
# steps that write to standard output (mandoc, gzip).
string(REPLACE "," ";" options "${OPTIONS}")
get_filename_component(output_dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${output_dir})
execute_process(COMMAND ${TOOL} ${options} ${INPUT} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    file(REMOVE ${OUTPUT})
    message(FATAL_ERROR "${TOOL} ${options} ${INPUT} failed (${rc})")
endif()
