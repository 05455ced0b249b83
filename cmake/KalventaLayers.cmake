# Each source folder is one library, or one program, and its headers are
# included as "folder/name.h". A target does not see the project's root: it
# sees its own folder and, through what it links, the folders below it. Each
# folder's include root (in the build tree) holds a link to that folder alone,
# so an include of a folder the target does not link fails to build.

# The include root of the current folder: a folder in the build tree holding
# a link to the source folder alone.
function(kalventa_folder_include_root out)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(root ${PROJECT_BINARY_DIR}/include_roots/${folder})
    if(NOT EXISTS ${root}/${folder})
        file(MAKE_DIRECTORY ${root})
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
    endif()
    set(${out} ${root} PARENT_SCOPE)
endfunction()

# kalventa_folder_library(<target> <sources>...)
#   The library of the current folder, plain C++, compiled with the project's
#   settings.
function(kalventa_folder_library target)
    add_library(${target} STATIC ${ARGN})
    kalventa_folder_include_root(root)
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PRIVATE kalventa_compile_settings)
    set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
endfunction()

# kalventa_window_library(<target> <sources>...)
#   The library of a folder of windows: Qt Widgets, the designs of
#   resources/ui (their generated Ui classes stay private to the library).
function(kalventa_window_library target)
    add_library(${target} STATIC ${ARGN})
    kalventa_folder_include_root(root)
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PRIVATE kalventa_compile_settings)
    set_target_properties(${target} PROPERTIES
        AUTOMOC ON AUTOUIC ON
        AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/resources/ui)
    target_link_libraries(${target} PUBLIC Qt6::Widgets)
endfunction()

# kalventa_folder_program(<target> <sources>...)
#   A program of its own folder (a helper program, or the program's entry in
#   the top folder), written into the build tree's top, installed by its
#   folder.
function(kalventa_folder_program target)
    add_executable(${target} ${ARGN})
    kalventa_folder_include_root(root)
    target_include_directories(${target} PRIVATE ${root})
    target_link_libraries(${target} PRIVATE kalventa_compile_settings)
    set_target_properties(${target} PROPERTIES
        AUTOMOC OFF AUTOUIC OFF AUTORCC OFF
        RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
endfunction()
