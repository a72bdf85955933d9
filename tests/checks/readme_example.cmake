# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
#
# readme_example(readme out): writes the README's C example, as it stands
# there, to out.
function(readme_example readme out)
    file(READ ${readme} text)
    string(REGEX MATCH "```c\n([^`]*)```" _ "${text}")
    if(NOT CMAKE_MATCH_1)
        message(FATAL_ERROR "no C example found in ${readme}")
    endif()
    file(WRITE ${out} "${CMAKE_MATCH_1}")
endfunction()
