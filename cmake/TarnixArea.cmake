# tarnix_area(<target> [DEPS <libs...>])
# One library for the sources of the calling folder and its subfolders. Sources are globbed so
# that a new unit needs no edit here. Libraries are static, so that the programs (and the viewer
# that a disc carries) hold all of our code; TARNIX_SHARED_AREAS makes them shared instead, which
# the sanitizer build uses so that a hundred test programs do not each carry a copy of everything.
option(TARNIX_SHARED_AREAS "Build the area libraries as shared libraries" OFF)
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
    # Automoc does not notice a header that a re-glob adds; this file changes exactly when the
    # list of sources does, and makes the autogen step run again.
    set(listing ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
    string(REPLACE ";" "\n" listing_text "${srcs}")
    file(CONFIGURE OUTPUT ${listing} CONTENT "${listing_text}\n")
    set_property(TARGET ${target} APPEND PROPERTY AUTOGEN_TARGET_DEPENDS ${listing})
endfunction()
