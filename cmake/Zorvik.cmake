# Build helpers shared by every target of the project.

# Source file names in log lines are relative to the project root.
add_compile_options("-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=")

# Sanitizer flags apply to everything built in this tree.
if(ZORVIK_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(ZORVIK_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT ZORVIK_SANITIZE STREQUAL "")
    message(FATAL_ERROR "ZORVIK_SANITIZE must be empty, 'address' or 'thread'")
endif()

# Warnings on and treated as errors, for the project's own targets.
function(zorvik_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
    # GCC 12 reports false -Wrestrict overlaps inside std::string at -O3 (its bug 105329).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE -Wno-restrict)
        # At -O3 (Release) it also reports false out-of-bounds copies inside std::vector's
        # insert and resize of a few bytes (its bug 107852); the other builds keep the checks.
        target_compile_options(${target} PRIVATE
            $<$<CONFIG:Release>:-Wno-array-bounds$<SEMICOLON>-Wno-stringop-overread>)
    endif()
endfunction()

function(zorvik_add_subdirectory_if_present dir)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
        add_subdirectory(${dir})
    endif()
endfunction()

# Adds every direct child folder of DIR that has a CMakeLists.txt.
function(zorvik_add_children dir)
    file(GLOB children LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*")
    list(SORT children)
    foreach(child ${children})
        if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
            add_subdirectory("${child}")
        endif()
    endforeach()
endfunction()

# Collects the .cpp files below DIRS: window code (*_wx.cpp) into UI_VAR, the rest into CORE_VAR.
function(zorvik_collect_sources CORE_VAR UI_VAR)
    set(core)
    set(ui)
    foreach(dir ${ARGN})
        file(GLOB_RECURSE found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
        foreach(f ${found})
            if(f MATCHES "_wx\\.cpp$")
                list(APPEND ui "${f}")
            else()
                list(APPEND core "${f}")
            endif()
        endforeach()
    endforeach()
    list(SORT core)
    list(SORT ui)
    set(${CORE_VAR} ${core} PARENT_SCOPE)
    set(${UI_VAR} ${ui} PARENT_SCOPE)
endfunction()

# Gives TARGET (SCOPE PUBLIC, PRIVATE or INTERFACE) the include root NAME in the build tree: a
# folder that holds only symbolic links to the source folders DIRS (build/floors/entries/Entries
# -> <source>/Entries). "Entries/pbentry.h" is then found and nothing outside DIRS is, so a target
# reaches other folders' headers only through the targets it links.
function(zorvik_include_root target scope name)
    set(root "${CMAKE_BINARY_DIR}/floors/${name}")
    foreach(dir ${ARGN})
        set(link "${root}/${dir}")
        get_filename_component(parent "${link}" DIRECTORY)
        file(MAKE_DIRECTORY "${parent}")
        file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${dir}" "${link}" SYMBOLIC)
    endforeach()
    target_include_directories(${target} ${scope} "${root}")
endfunction()

# One floor of the core: a static library TARGET of the non-window sources below DIRS, with the
# include root NAME holding only DIRS, linking the floors USES (those that exist) and the other
# libraries LIBS publicly. A file of the floor reaches its own folders and the floors below it
# that it uses, nothing above. The window sources of DIRS (*_wx.cpp) are collected in the global
# property ZORVIK_UI_SOURCES for zorvik_ui. A floor without sources makes no target.
function(zorvik_add_floor)
    cmake_parse_arguments(F "" "NAME;TARGET" "DIRS;USES;LIBS" ${ARGN})
    zorvik_collect_sources(core ui ${F_DIRS})
    set_property(GLOBAL APPEND PROPERTY ZORVIK_UI_SOURCES ${ui})
    foreach(dir ${F_DIRS})
        string(REPLACE "/" "_" key "${dir}")
        set_property(GLOBAL PROPERTY ZORVIK_FLOOR_OF_${key} ${F_TARGET})
    endforeach()
    if(NOT core)
        return()
    endif()
    add_library(${F_TARGET} STATIC ${core})
    zorvik_include_root(${F_TARGET} PUBLIC ${F_NAME} ${F_DIRS})
    foreach(use ${F_USES})
        if(TARGET ${use})
            target_link_libraries(${F_TARGET} PUBLIC ${use})
        endif()
    endforeach()
    target_link_libraries(${F_TARGET} PUBLIC ${F_LIBS} Threads::Threads)
    zorvik_target_defaults(${F_TARGET})
    set_property(GLOBAL APPEND PROPERTY ZORVIK_CORE_FLOORS ${F_TARGET})
endfunction()

# The floor target that holds source folder DIR, into VAR (a name even when that floor has no
# sources yet, and so no target); empty when no floor holds it.
function(zorvik_floor_of var dir)
    string(REPLACE "/" "_" key "${dir}")
    get_property(floor GLOBAL PROPERTY ZORVIK_FLOOR_OF_${key})
    set(${var} "${floor}" PARENT_SCOPE)
endfunction()

# Fails the configuration when a source folder holds C++ sources but belongs to no floor and has
# no CMakeLists.txt of its own: its files would be built nowhere. Source folders are the folders
# at the top and in Platform/, except the build trees and the folders named in the arguments.
function(zorvik_check_floors_cover)
    file(GLOB dirs LIST_DIRECTORIES true RELATIVE "${PROJECT_SOURCE_DIR}"
        "${PROJECT_SOURCE_DIR}/*" "${PROJECT_SOURCE_DIR}/Platform/*")
    foreach(dir ${dirs})
        if(NOT IS_DIRECTORY "${PROJECT_SOURCE_DIR}/${dir}" OR dir MATCHES "^(build|\\.|Platform$)"
           OR dir IN_LIST ARGN OR EXISTS "${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt")
            continue()
        endif()
        file(GLOB_RECURSE sources "${PROJECT_SOURCE_DIR}/${dir}/*.cpp")
        zorvik_floor_of(floor "${dir}")
        if(sources AND NOT floor)
            message(FATAL_ERROR "${dir} holds sources but belongs to no floor: give it to a "
                "zorvik_add_floor call in the root CMakeLists.txt or a CMakeLists.txt of its own "
                "(see docs/architecture.md, Targets and layers)")
        endif()
    endforeach()
endfunction()

# Gives TARGET its version record: a 52-byte fixed file information block (signature 0xFEEF04BD,
# file and product version from VERSION) in the ELF section ".zorvik_version", which the module
# report reads back from the binary's file. KIND is APP or DLL.
function(zorvik_version_record target kind)
    math(EXPR ms "(${PROJECT_VERSION_MAJOR} << 16) | ${PROJECT_VERSION_MINOR}")
    math(EXPR ls "(${PROJECT_VERSION_PATCH} << 16) | ${PROJECT_VERSION_TWEAK}")
    if(kind STREQUAL "APP")
        set(filetype 1)
    else()
        set(filetype 2)
    endif()
    set(words 0xFEEF04BD 0x00010000 ${ms} ${ls} ${ms} ${ls} 0x3F 0 0x40004 ${filetype} 0 0 0)
    set(bytes "")
    foreach(w ${words})
        math(EXPR b0 "${w} & 0xFF" OUTPUT_FORMAT HEXADECIMAL)
        math(EXPR b1 "(${w} >> 8) & 0xFF" OUTPUT_FORMAT HEXADECIMAL)
        math(EXPR b2 "(${w} >> 16) & 0xFF" OUTPUT_FORMAT HEXADECIMAL)
        math(EXPR b3 "(${w} >> 24) & 0xFF" OUTPUT_FORMAT HEXADECIMAL)
        string(APPEND bytes "${b0}, ${b1}, ${b2}, ${b3},\n    ")
    endforeach()
    set(out "${CMAKE_BINARY_DIR}/version_records/${target}_version.c")
    file(WRITE "${out}.tmp"
"/* Version record of this binary, read back by the module report. Generated by CMake. */
__attribute__((used, section(\".zorvik_version\"), aligned(4)))
static const unsigned char zorvik_version_record[52] = {
    ${bytes}};
")
    file(COPY_FILE "${out}.tmp" "${out}" ONLY_IF_DIFFERENT)
    target_sources(${target} PRIVATE "${out}")
endfunction()

# A GoogleTest executable from SOURCES, linked to LIBS, registered with CTest.
function(zorvik_add_gtest name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
    zorvik_target_defaults(${name})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "ZORVIK_TEST=1")
endfunction()

# Tells the tool tests where the binary of tool TARGET is (the compile definition DEFINITION of
# test_tools) and builds it before them. The test target is made later in the configuration, so
# the definition is added at its end.
function(zorvik_tool_for_tests target definition)
    # A deferred call reads its arguments when it runs: the values are written into it now.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL \
        zorvik_connect_tool_tests [[${target}]] [[${definition}]])")
endfunction()
function(zorvik_connect_tool_tests target definition)
    if(TARGET test_tools)
        target_compile_definitions(test_tools PRIVATE ${definition}="$<TARGET_FILE:${target}>")
        add_dependencies(test_tools ${target})
    endif()
endfunction()
