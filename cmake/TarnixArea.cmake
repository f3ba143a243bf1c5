# tarnix_area(<target> [DEPS <libs...>])
# One library for the sources of the calling folder and its subfolders. Sources are globbed so
# that a new unit needs no edit here. Libraries are static, so that the programs (and the viewer
# that a disc carries) hold all of our code; TARNIX_SHARED_AREAS makes them shared instead, which
# the sanitizer build uses so that a hundred test programs do not each carry a copy of everything.
option(TARNIX_SHARED_AREAS "Build the area libraries as shared libraries" OFF)
if(TARNIX_SHARED_AREAS)
    # A program loads a changed area library afresh at its start: a change inside one area
    # relinks that library alone, not every program that uses it.
    set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
endif()
function(tarnix_area target)
    cmake_parse_arguments(A "" "" "DEPS;EXCLUDE" ${ARGN})
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
        ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    foreach(ex IN LISTS A_EXCLUDE)
        list(FILTER srcs EXCLUDE REGEX "${ex}")
    endforeach()
    if(TARNIX_SHARED_AREAS)
        add_library(${target} SHARED ${srcs})
    else()
        add_library(${target} STATIC ${srcs})
    endif()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${A_DEPS})
    set_target_properties(${target} PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_CURRENT_SOURCE_DIR})
    # Automoc does not notice by itself that the list of sources changed: a header that a
    # re-glob adds, or one that moved to another library and whose moc code would stay here too
    # (defined twice once both are linked). This file changes exactly when the list does and
    # makes the autogen step run again; under Ninja that step reruns only when a file it read
    # last time changed, so a changed list also drops the stamp of its last run.
    set(listing ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
    string(REPLACE ";" "\n" listing_text "${srcs}")
    if(EXISTS ${listing})
        file(READ ${listing} old_listing)
        if(NOT old_listing STREQUAL "${listing_text}\n")
            file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
        endif()
    endif()
    file(CONFIGURE OUTPUT ${listing} CONTENT "${listing_text}\n")
    set_property(TARGET ${target} APPEND PROPERTY AUTOGEN_TARGET_DEPENDS ${listing})
endfunction()

# tarnix_used_libraries(<source> <out var>)
# The libraries of our programs that a test or benchmark source uses, read from its includes and
# from those of the test headers it includes: the workstation's areas and the viewer. A source of
# common or platform alone uses neither.
function(tarnix_used_libraries src out)
    set(todo ${src})
    set(seen)
    set(libs)
    while(todo)
        list(POP_FRONT todo file)
        if(file IN_LIST seen OR NOT EXISTS ${file})
            continue()
        endif()
        list(APPEND seen ${file})
        file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"(workstation|viewer|tests)/")
        foreach(line IN LISTS lines)
            string(REGEX MATCH "\"([^\"]+)\"" unused "${line}")
            set(inc ${CMAKE_MATCH_1})
            if(inc MATCHES "^tests/")
                list(APPEND todo ${PROJECT_SOURCE_DIR}/${inc})
            elseif(inc MATCHES "^workstation/(records|reports|exchange|imaging|acquisition)/")
                list(APPEND libs workstation_${CMAKE_MATCH_1})
            elseif(inc MATCHES "^workstation/")
                list(APPEND libs workstation_core)
            elseif(inc MATCHES "^viewer/")
                list(APPEND libs viewer_lib)
            endif()
        endforeach()
    endwhile()
    list(REMOVE_DUPLICATES libs)
    # A changed include changes what the program links.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${seen})
    set(${out} ${libs} PARENT_SCOPE)
endfunction()
