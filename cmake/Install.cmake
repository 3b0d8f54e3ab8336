# Install rules: `cmake --install build --prefix PREFIX` lays the program out as a Debian system
# expects it. The program, its language files, help books and libraries sit together in
# PREFIX/lib/zorvike (the program finds them beside its executable, the libraries through the
# run path $ORIGIN); PREFIX/bin/zorvike is a symbolic link to the program, and /proc/self/exe
# names the real file, so the program directory is PREFIX/lib/zorvike however it is started.
# The desktop files come from desktop/CMakeLists.txt.
include(GNUInstallDirs)
set(ZORVIK_INSTALL_PROGRAM_DIR "lib/zorvike" CACHE STRING
    "Directory below the prefix for the program, its language files, help and libraries")

foreach(target ZorvikE zorvik qelsfifo qeltimer qelsrcom ZorvkCE ZorvkCG)
    if(TARGET ${target})
        install(TARGETS ${target}
            RUNTIME DESTINATION "${ZORVIK_INSTALL_PROGRAM_DIR}"
            LIBRARY DESTINATION "${ZORVIK_INSTALL_PROGRAM_DIR}")
    endif()
endforeach()
get_property(help_books GLOBAL PROPERTY ZORVIK_HELP_BOOKS)
if(help_books)
    install(FILES ${help_books} DESTINATION "${ZORVIK_INSTALL_PROGRAM_DIR}")
endif()

# The commands on the path: the window program as "zorvike", the command-line tool as "zorvik".
foreach(pair "ZorvikE:zorvike" "zorvik:zorvik")
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 target)
    list(GET pair 1 command)
    if(TARGET ${target})
        install(CODE "
            set(bindir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
            file(MAKE_DIRECTORY \"\${bindir}\")
            file(RELATIVE_PATH link \"\${bindir}\"
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ZORVIK_INSTALL_PROGRAM_DIR}/$<TARGET_FILE_NAME:${target}>\")
            message(STATUS \"Linking: \${bindir}/${command} -> \${link}\")
            file(CREATE_LINK \"\${link}\" \"\${bindir}/${command}\" SYMBOLIC)")
    endif()
endforeach()
