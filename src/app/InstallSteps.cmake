# Steps of `cmake --install` beyond copying files. CORVINA_INSTALL_DIR (the
# program folder below the prefix) and CORVINA_INSTALL_BINDIR are set by the
# install code before this script.

# The start script names the program by its installed path. (A symbolic
# link would do as well, but a package's installed size would count it as a
# second copy of the program.)
set(bin "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${CORVINA_INSTALL_BINDIR}")
file(MAKE_DIRECTORY "${bin}")
file(WRITE "${bin}/corvina"
     "#!/bin/sh\nexec ${CMAKE_INSTALL_PREFIX}/${CORVINA_INSTALL_DIR}/corvina \"$@\"\n")
file(CHMOD "${bin}/corvina" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
message(STATUS "Installing: ${bin}/corvina")

# The helper's capability: set when the install goes into the system (no
# DESTDIR) and it can be; said plainly when it cannot. A package sets it in
# its post-install step instead.
if("$ENV{DESTDIR}" STREQUAL "")
  set(helper "${CMAKE_INSTALL_PREFIX}/${CORVINA_INSTALL_DIR}/corvina-icmp-helper")
  find_program(CORVINA_SETCAP setcap PATHS /usr/sbin /sbin)
  set(failed 1)
  set(why "setcap is not installed (package libcap2-bin)")
  if(CORVINA_SETCAP)
    execute_process(COMMAND ${CORVINA_SETCAP} cap_net_raw+ep "${helper}"
                    RESULT_VARIABLE failed ERROR_VARIABLE why)
  endif()
  if(failed)
    string(STRIP "${why}" why)
    message(WARNING "The trace route of ordinary users needs the capability of the ICMP helper, "
                    "which could not be given (${why}). Give it with:\n"
                    "  sudo setcap cap_net_raw+ep ${helper}")
  else()
    message(STATUS "Gave ${helper} the capability cap_net_raw")
  endif()
endif()
