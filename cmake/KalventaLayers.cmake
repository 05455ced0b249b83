# Each source folder is a library, and its headers are included as
# "folder/name.h". A library does not see the project's root: it sees its own
# folder and, through what it links, the folders below it. Each folder's
# include root (in the build tree) holds a link to that folder alone, so an
# include of a folder the library does not link fails to build.

# kalventa_folder_library(<target> [STATIC|INTERFACE] <sources>...)
#   A library of the current folder, compiled with the project's settings.
function(kalventa_folder_library target)
    add_library(${target} STATIC ${ARGN})
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(root ${PROJECT_BINARY_DIR}/include_roots/${folder})
    if(NOT EXISTS ${root}/${folder})
        file(MAKE_DIRECTORY ${root})
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
    endif()
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PRIVATE kalventa_compile_settings)
endfunction()

# kalventa_window_library(<target> <sources>...)
#   A folder library of windows: Qt Widgets, the designs of resources/ui
#   (their generated Ui classes stay private to the library).
function(kalventa_window_library target)
    kalventa_folder_library(${target} ${ARGN})
    set_target_properties(${target} PROPERTIES
        AUTOMOC ON AUTOUIC ON
        AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/resources/ui)
    target_link_libraries(${target} PUBLIC Qt6::Widgets)
endfunction()
