# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
#
# The library's interface, written once: every function it exports, under
# the ELF symbol version node that brought it. The .def file, the version
# script, the Debian symbols file and the binary checks are all made from
# these lists, so a new function is added here and nowhere else of theirs.
#
# Nodes oldest first; each later node inherits the one before it. A node
# QUARVEL_<major>.<minor> comes with release <major>.<minor>.0 (see
# docs/abi.md).
set(QUARVEL_VERSION_NODES QUARVEL_1.0)
set(QUARVEL_EXPORTS_QUARVEL_1.0
    quarvel_NewThread
    quarvel_DeleteThread
    quarvel_RegisterCallback
    quarvel_StartThread)

# Every exported name, whatever its node.
set(QUARVEL_EXPORTS)
foreach(quarvel_node IN LISTS QUARVEL_VERSION_NODES)
    list(APPEND QUARVEL_EXPORTS ${QUARVEL_EXPORTS_${quarvel_node}})
endforeach()
unset(quarvel_node)

# quarvel_node_release(out node): the release that brought a node.
function(quarvel_node_release out node)
    string(REGEX REPLACE "^QUARVEL_" "" release "${node}")
    set(${out} ${release}.0 PARENT_SCOPE)
endfunction()

# The files written from the lists. Each is rewritten only when its content
# changes, and the targets that link or pack it depend on it, so a changed
# list relinks the library.
function(quarvel_write_if_changed path content)
    if(EXISTS ${path})
        file(READ ${path} old)
        if(old STREQUAL content)
            return()
        endif()
    endif()
    file(WRITE ${path} "${content}")
endfunction()

# quarvel_write_def(path): the module-definition file of quarvel.dll.
function(quarvel_write_def path)
    list(JOIN QUARVEL_EXPORTS "\n    " names)
    quarvel_write_if_changed(${path} "LIBRARY quarvel.dll\nEXPORTS\n    ${names}\n")
endfunction()

# quarvel_write_version_script(path): the ELF version script; everything
# not named is local.
function(quarvel_write_version_script path)
    set(script "")
    set(previous "")
    foreach(node IN LISTS QUARVEL_VERSION_NODES)
        list(JOIN QUARVEL_EXPORTS_${node} ";\n        " names)
        string(APPEND script "${node} {\n    global:\n        ${names};\n")
        if(previous STREQUAL "")
            string(APPEND script "    local:\n        *;\n};\n")
        else()
            string(APPEND script "} ${previous};\n")
        endif()
        set(previous ${node})
    endforeach()
    quarvel_write_if_changed(${path} "${script}")
endfunction()

# quarvel_write_debian_symbols(path soname package dev_package): the symbols
# file of the Debian runtime package, each symbol with the release that
# brought it, and each node's own marker symbol as dpkg-gensymbols lists it.
function(quarvel_write_debian_symbols path soname package dev_package)
    set(symbols "${soname} ${package} #MINVER#\n* Build-Depends-Package: ${dev_package}\n")
    foreach(node IN LISTS QUARVEL_VERSION_NODES)
        quarvel_node_release(release ${node})
        foreach(name IN ITEMS ${node} ${QUARVEL_EXPORTS_${node}})
            string(APPEND symbols " ${name}@${node} ${release}\n")
        endforeach()
    endforeach()
    quarvel_write_if_changed(${path} "${symbols}")
endfunction()
