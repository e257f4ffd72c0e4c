# Installation beyond the programs (which the root installs into bin, and tools/ the
# stand-ins into libexec/flag-kvt): the manual pages, the sample installation under
# share/flag-kvt, and the Debian package that `cpack -G DEB` builds from all of it.
include(GNUInstallDirs)

# Manual pages, gzipped as Debian installs them (plain when gzip is missing): the
# programs' in section 1, the stand-ins' in section 7, since they are not commands on
# PATH. Each names installed paths (the programs' pages the stand-ins' folder and the
# sample's, the stand-ins' their own), those of the prefix installed to (that of
# cmake --install --prefix, or cpack's /usr), not the one configured: so each is made
# when it is installed, in a folder of that prefix's own, so that two installations at
# once never mix. The build folder holds a copy for the configured prefix, to read
# before that.
set(KEL_MAN_PAGES flag.1 kvt.1 kelmor-send.7 trendal.7 kvt-receive.7)
find_program(KEL_GZIP gzip)
foreach(page ${KEL_MAN_PAGES})
  configure_file(${CMAKE_SOURCE_DIR}/man/${page}.in ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  string(REGEX REPLACE "^.*\\." "" section ${page})
  install(CODE "
    set(PROJECT_VERSION \"${PROJECT_VERSION}\")
    if(IS_ABSOLUTE \"${CMAKE_INSTALL_DATADIR}\")
      set(CMAKE_INSTALL_FULL_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
    else()
      set(CMAKE_INSTALL_FULL_DATADIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}\")
    endif()
    if(IS_ABSOLUTE \"${CMAKE_INSTALL_LIBEXECDIR}\")
      set(CMAKE_INSTALL_FULL_LIBEXECDIR \"${CMAKE_INSTALL_LIBEXECDIR}\")
    else()
      set(CMAKE_INSTALL_FULL_LIBEXECDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}\")
    endif()
    string(MD5 made \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(page \"${CMAKE_BINARY_DIR}/man/installed/\${made}/${page}\")
    configure_file(\"${CMAKE_SOURCE_DIR}/man/${page}.in\" \"\${page}\" @ONLY)
    if(EXISTS \"${KEL_GZIP}\")
      execute_process(COMMAND \"${KEL_GZIP}\" -9 -n -f \"\${page}\" RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"gzip could not compress \${page}\")
      endif()
      set(page \"\${page}.gz\")
    endif()
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man${section}\" TYPE FILE
         FILES \"\${page}\")")
endforeach()

# The sample installation: FLG.PRM (C:\TRENDAL, C:TRAFFIC, C:EXCHANGE), the empty
# traffic and exchange directories it names, and a message for the message source.
# Copied whole, it is a site to run the road in.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/flag-kvt
        PATTERN .keep EXCLUDE)
file(GLOB_RECURSE sample_folders LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/examples
     ${CMAKE_SOURCE_DIR}/examples/*)
foreach(folder ${sample_folders})
  if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/examples/${folder})
    kel_install_folders(${CMAKE_INSTALL_DATADIR}/flag-kvt/${folder})
  endif()
endforeach()
kel_install_folders(${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_MANDIR}/man7
                    ${CMAKE_INSTALL_DATADIR}/flag-kvt)

# The Debian package.
# Its Maintainer: KEL_PACKAGE_MAINTAINER, "Name <address>", set when configuring. A
# release build without it names none, and cpack stops, saying so; other builds name a
# local placeholder, which is no address to mail. Nothing of this is said when the build
# is configured: it concerns only the one who makes the package (cmake/cpack_checks.cmake).
set(KEL_PACKAGE_MAINTAINER "" CACHE STRING
    "Maintainer named in the Debian package: \"Name <address>\"")
if(KEL_PACKAGE_MAINTAINER STREQUAL "flag-kvt maintainers <maintainers@localhost>")
  # The placeholder that build folders of earlier versions keep in their cache.
  set(KEL_PACKAGE_MAINTAINER "" CACHE STRING "Maintainer named in the Debian package" FORCE)
endif()
set(KEL_PLACEHOLDER_MAINTAINER "flag-kvt developers <flag-kvt@localhost>")
if(NOT KEL_PACKAGE_MAINTAINER STREQUAL "")
  set(KEL_DEB_MAINTAINER "${KEL_PACKAGE_MAINTAINER}")
elseif(CMAKE_BUILD_TYPE STREQUAL "Release")
  set(KEL_DEB_MAINTAINER "")
else()
  set(KEL_DEB_MAINTAINER "${KEL_PLACEHOLDER_MAINTAINER}")
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME flag-kvt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "flag-kvt maintainers")
set(CPACK_PACKAGE_CONTACT "${KEL_DEB_MAINTAINER}")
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
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KEL_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The dependencies come from the binaries, as dpkg-shlibdeps works them out (libasound2,
# libc6, libgcc-s1, libstdc++6, libtinfo6, each with the version its symbols need);
# cpack stops where it is missing rather than guess them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The first Debian revision of the project's version: the package is not native, so
# its changelog is changelog.Debian.gz.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# What making the package needs, checked by cpack as it starts.
configure_file(${CMAKE_SOURCE_DIR}/cmake/cpack_checks.cmake.in
               ${CMAKE_BINARY_DIR}/cpack_checks.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack_checks.cmake)

# The package's own documents: the copyright file, installed everywhere, and what only
# a Debian package holds (the Debian changelog with the version and the maintainer of
# this build, gzipped as Debian Policy asks, and lintian's overrides), in the component
# debian, which cmake --install leaves out and cpack puts in.
set(KEL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/flag-kvt)
set(KEL_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
if(KEL_DEB_MAINTAINER STREQUAL "")
  set(KEL_CHANGELOG_MAINTAINER "flag-kvt project <unset>")
else()
  set(KEL_CHANGELOG_MAINTAINER "${KEL_DEB_MAINTAINER}")
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/changelog.Debian.in ${CMAKE_BINARY_DIR}/doc/changelog.Debian @ONLY)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/copyright DESTINATION ${KEL_DOC_DIR})
kel_install_folders(${KEL_DOC_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/cmake/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME flag-kvt
        COMPONENT debian EXCLUDE_FROM_ALL)
if(KEL_GZIP)
  set(changelog ${CMAKE_BINARY_DIR}/doc/changelog.Debian.gz)
  add_custom_command(OUTPUT ${changelog}
    COMMAND sh -c "\"$0\" -9 -n -c \"$1\" > \"$2\"" ${KEL_GZIP} ${CMAKE_BINARY_DIR}/doc/changelog.Debian ${changelog}
    DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog.Debian
    COMMENT "Compressing changelog.Debian"
    VERBATIM)
  add_custom_target(changelog ALL DEPENDS ${changelog})
  install(FILES ${changelog} DESTINATION ${KEL_DOC_DIR} COMPONENT debian EXCLUDE_FROM_ALL)
else()
  install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.Debian DESTINATION ${KEL_DOC_DIR}
          COMPONENT debian EXCLUDE_FROM_ALL)
endif()
# cpack installs everything that cmake --install does, then the component debian, into
# the one package.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")

# The binaries installed go without the compiler's .comment section (GCC's version
# string from every object, the C runtime's included), as Debian's strip step leaves
# them. This runs after every install rule before it, the stand-ins' included.
if(CMAKE_OBJCOPY)
  install(CODE "
    foreach(installed \${CMAKE_INSTALL_MANIFEST_FILES})
      set(file \"\$ENV{DESTDIR}\${installed}\")
      if(NOT IS_SYMLINK \"\${file}\" AND EXISTS \"\${file}\")
        file(READ \"\${file}\" magic LIMIT 4 HEX)
        if(magic STREQUAL \"7f454c46\")
          execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"\${file}\"
                          RESULT_VARIABLE failed)
          if(failed)
            message(FATAL_ERROR \"objcopy could not take .comment out of \${file}\")
          endif()
        endif()
      endif()
    endforeach()")
endif()
include(CPack)
