# Installation beyond the programs (which the root installs into bin, and tools/ the
# stand-ins into libexec/flag-kvt): the manual pages, the sample installation under
# share/flag-kvt, and the Debian package that `cpack -G DEB` builds from all of it.
include(GNUInstallDirs)

# Manual pages, gzipped as Debian installs them (plain when gzip is missing).
set(KEL_MAN_PAGES flag kvt kelmor-send trendal kvt-receive)
find_program(KEL_GZIP gzip)
set(KEL_MAN_FILES)
foreach(page ${KEL_MAN_PAGES})
  set(source ${CMAKE_SOURCE_DIR}/man/${page}.1)
  if(KEL_GZIP)
    set(output ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND sh -c "\"$0\" -9 -n -c \"$1\" > \"$2\"" ${KEL_GZIP} ${source} ${output}
      DEPENDS ${source}
      COMMENT "Compressing ${page}.1"
      VERBATIM)
    list(APPEND KEL_MAN_FILES ${output})
  else()
    list(APPEND KEL_MAN_FILES ${source})
  endif()
endforeach()
add_custom_target(man_pages ALL DEPENDS ${KEL_MAN_FILES})
install(FILES ${KEL_MAN_FILES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The sample installation: FLG.PRM (C:\TRENDAL, C:TRAFFIC, C:EXCHANGE), the empty
# traffic and exchange directories it names, and a message for the message source.
# Copied whole, it is a site to run the road in.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/flag-kvt
        PATTERN .keep EXCLUDE)

# The Debian package.
set(KEL_PACKAGE_MAINTAINER "flag-kvt maintainers <maintainers@localhost>"
    CACHE STRING "Maintainer named in the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME flag-kvt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "flag-kvt maintainers")
set(CPACK_PACKAGE_CONTACT ${KEL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Message flagging and traffic transfer programs for the operator's terminal")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"flag moves a KELMOR message file into the traffic directory as a traffic file,
with refile markers and spacing before end lines, and alerts the operator by
banner and tone to Flash, Immediate and Priority traffic. kvt takes a refiled
traffic file, counts its messages by precedence and writes it with a summary
header into the exchange directory for the KVT. Both run in an 80x25 terminal
with sound through ALSA. Also holds stand-ins for the message system, the
refiling program and the receiver (in /usr/libexec/flag-kvt, outside PATH), and
a sample installation.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KEL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The dependencies come from the binaries (libasound2, libc6, libstdc++6, libgcc-s1)
# when dpkg-shlibdeps is at hand, else they are named here.
find_program(KEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KEL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libasound2 (>= 1.0.16), libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1 (>= 3.0)")
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)
