# Run at install time (also by CPack): the parts of the program folder that install(FILES) cannot express.
#
# "temp" receives the FCI documents of every user who runs this copy of the program. Below /usr, which the system
# keeps read-only and which a package must leave as it found it, "temp" is a link to the system's temporary folder
# /tmp. Anywhere else (a portable program folder, /opt) it is a folder of its own with the same permissions as /tmp:
# every user may create files in it, and the sticky bit keeps one user from replacing or deleting another's. On
# Windows the program is installed for one user, into that user's own folder, and "temp" is a plain folder there.
# (This script runs on the build machine, so UNIX names the machine; HUNDE_FOR_WINDOWS names the program's system.)
set(program_folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${HUNDE_PROGRAM_DIR}")
set(temp "${program_folder}/temp")
if(CMAKE_INSTALL_PREFIX MATCHES "^/usr(/|$)")
    message(STATUS "Installing: ${temp} -> /tmp")
    if(IS_SYMLINK "${temp}")
        file(REMOVE "${temp}")
    endif()
    file(CREATE_LINK /tmp "${temp}" SYMBOLIC)
else()
    message(STATUS "Installing: ${temp}")
    file(MAKE_DIRECTORY "${temp}")
    if(UNIX AND NOT HUNDE_FOR_WINDOWS)
        execute_process(COMMAND chmod 1777 "${temp}" RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "cannot make ${temp} writable for every user")
        endif()
    endif()
endif()

# The command on the search path is a relative link, so the folder can be moved with the prefix.
if(UNIX AND NOT HUNDE_FOR_WINDOWS)
    set(command "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/${HUNDE_COMMAND}")
    message(STATUS "Installing: ${command} -> ../${HUNDE_PROGRAM_DIR}/${HUNDE_COMMAND}")
    file(MAKE_DIRECTORY "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin")
    if(IS_SYMLINK "${command}")
        file(REMOVE "${command}")
    endif()
    file(CREATE_LINK "../${HUNDE_PROGRAM_DIR}/${HUNDE_COMMAND}" "${command}" SYMBOLIC)
endif()
