# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
#
# quarvel_debian_licence_text(out licence_file): the licence's text for the
# License field of Debian's machine-readable copyright file, from its
# permission notice on (the copyright line is a field of its own), each line
# indented and empty lines written as " .".
function(quarvel_debian_licence_text out licence_file)
    file(READ ${licence_file} licence)
    string(FIND "${licence}" "Permission is hereby granted" notice)
    string(SUBSTRING "${licence}" ${notice} -1 licence)
    string(STRIP "${licence}" licence)
    string(REPLACE "\n\n" "\n.\n" licence "${licence}")
    string(REPLACE "\n" "\n " licence " ${licence}")
    set(${out} "${licence}" PARENT_SCOPE)
endfunction()
