# One room per concern: each top folder (and ui/journal/) is a library of its own, and a room's
# files see only the rooms it may use, so that a wrong include is a build error.
#
# A room's target does not add the project's folder to the include path. It exposes its own
# headers through a folder of its own in the build tree, rooms/<id>/<room>/, one forwarding
# header for each of the room's headers (not those of a room nested in it: ui/ does not expose
# ui/journal/). A file sees a room's headers only through a target that links the room's target,
# so `#include "server/X.h"` in journal/ fails to compile: velmora_journal does not link
# velmora_server. Forwarding headers, not links, so that it works without symbolic links and
# the compiler names the real file in its messages.
#
# At configure time every room's sources are read as well, and the configuration stops, naming
# the file, on an include of a room the room may not use, an include that climbs (`../`), and an
# include that the compiler would find beside the including file instead of in its room.

set(VELMORA_ROOMS logic platform vault journal server ui ui/journal app)

# The room a quoted include names: "ui/journal/X.h" is ui/journal's, "journal/X.h" is journal's.
function(_velmora_room_of include out)
    set(room "")
    foreach(candidate IN LISTS VELMORA_ROOMS)
        string(LENGTH "${candidate}/" length)
        string(SUBSTRING "${include}" 0 ${length} head)
        if(head STREQUAL "${candidate}/")
            string(LENGTH "${room}" known)
            if(length GREATER known)
                set(room ${candidate})
            endif()
        endif()
    endforeach()
    set(${out} "${room}" PARENT_SCOPE)
endfunction()

# velmora_check_includes(<room> FILES <file>... MAY_INCLUDE <room or room/File.h>...)
# Stops the configuration at the first include of these files that breaks the room's rules.
function(velmora_check_includes room)
    cmake_parse_arguments(C "" "" "FILES;MAY_INCLUDE" ${ARGN})
    foreach(file IN LISTS C_FILES)
        file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${file})
        get_filename_component(beside ${file} DIRECTORY)
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" include "${line}")
            if(include MATCHES "(^|/)\\.\\.?/")
                message(FATAL_ERROR "${shown}: #include \"${include}\" climbs out of its folder; "
                                    "include by the room's path (room/File.h)")
            endif()
            if(NOT include MATCHES "/")
                # Only what moc makes for this very file comes without a room.
                if(include MATCHES "\\.moc$" OR include MATCHES "^moc_.*\\.cpp$")
                    continue()
                endif()
                message(FATAL_ERROR "${shown}: #include \"${include}\" names no room; "
                                    "include by the room's path (room/File.h)")
            endif()
            if(NOT room STREQUAL "main" AND EXISTS ${beside}/${include})
                message(FATAL_ERROR "${shown}: #include \"${include}\" would be found beside the "
                                    "file, in ${beside}, not in its room")
            endif()
            _velmora_room_of("${include}" target)
            if(target STREQUAL "" OR target STREQUAL room)
                continue()
            endif()
            if(NOT target IN_LIST C_MAY_INCLUDE AND NOT include IN_LIST C_MAY_INCLUDE)
                if(C_MAY_INCLUDE)
                    string(JOIN ", " allowed ${C_MAY_INCLUDE})
                else()
                    set(allowed "Qt only")
                endif()
                message(FATAL_ERROR "${shown}: #include \"${include}\": ${room}/ may not use "
                                    "${target}/ (it may use: ${allowed})")
            endif()
        endforeach()
    endforeach()
endfunction()

# velmora_room(<target> <room> [MAY_INCLUDE <room or room/File.h>...])
# Gives the room's library its own include folder and checks the room's includes. Call it in
# the room's CMakeLists.txt after add_library(); link the rooms it may use as usual.
function(velmora_room target room)
    cmake_parse_arguments(R "" "" "MAY_INCLUDE" ${ARGN})
    set(folder ${PROJECT_SOURCE_DIR}/${room})
    string(REPLACE "/" "_" id ${room})
    set(exposed ${PROJECT_BINARY_DIR}/rooms/${id})

    # The room's own headers, not those of a room inside it; a new header configures again.
    file(GLOB headers CONFIGURE_DEPENDS ${folder}/*.h)
    file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.h ${folder}/*.cpp)
    set(wanted "")
    foreach(header IN LISTS headers)
        get_filename_component(name ${header} NAME)
        set(forward ${exposed}/${room}/${name})
        get_filename_component(forward_dir ${forward} DIRECTORY)
        file(RELATIVE_PATH path ${forward_dir} ${header})
        # Rewritten only when it changes, so that configuring again rebuilds nothing.
        file(CONFIGURE OUTPUT ${forward} CONTENT "#include \"${path}\"\n" @ONLY)
        list(APPEND wanted ${forward})
    endforeach()
    # A header gone from the room goes from its folder too.
    file(GLOB_RECURSE present ${exposed}/*)
    foreach(stale IN LISTS present)
        if(NOT stale IN_LIST wanted)
            file(REMOVE ${stale})
        endif()
    endforeach()
    target_include_directories(${target} PUBLIC ${exposed})

    velmora_check_includes(${room} FILES ${sources} MAY_INCLUDE ${R_MAY_INCLUDE})
    set_property(TARGET ${target} PROPERTY VELMORA_ROOM ${room})
    set_property(TARGET ${target} PROPERTY VELMORA_MAY_INCLUDE ${R_MAY_INCLUDE})
    set_property(GLOBAL APPEND PROPERTY VELMORA_ROOM_TARGETS ${target})
endfunction()

# Every room's library links only libraries of rooms it may use (after all rooms are added).
function(velmora_check_room_links)
    get_property(targets GLOBAL PROPERTY VELMORA_ROOM_TARGETS)
    set(room_of_target "")
    foreach(target IN LISTS targets)
        get_target_property(room ${target} VELMORA_ROOM)
        set(room_${target} ${room})
    endforeach()
    foreach(target IN LISTS targets)
        get_target_property(may ${target} VELMORA_MAY_INCLUDE)
        get_target_property(links ${target} LINK_LIBRARIES)
        if(NOT links)
            continue()
        endif()
        foreach(link IN LISTS links)
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
            if(NOT DEFINED room_${link})
                continue()
            endif()
            set(allowed FALSE)
            foreach(entry IN LISTS may)
                if(entry STREQUAL room_${link} OR entry MATCHES "^${room_${link}}/[^/]*\\.h$")
                    set(allowed TRUE)
                endif()
            endforeach()
            if(NOT allowed)
                message(FATAL_ERROR "${target} links ${link}, but ${room_${target}}/ may not use "
                                    "${room_${link}}/")
            endif()
        endforeach()
    endforeach()
endfunction()
