# The Windows package that `cpack -G ZIP` builds in the Windows build: both programs, a
# README with CR LF line ends, the refiler's stand-in in the folder tools (installed by
# tools/CMakeLists.txt), and the sample installation as a site folder with the message
# M42.M$ already in its exchange directory (the message system's stand-in, which would
# read the sample's source in examples/messages, is not part of the Windows package).
# Its FLG.PRM is the sample's (examples/FLG.PRM) but that it names the traffic and
# exchange directories without a drive: on Windows C:TRAFFIC is TRAFFIC in drive C's
# current directory, which is the site's only when the package lies on drive C; TRAFFIC
# is the current directory's wherever it lies.
file(WRITE ${CMAKE_BINARY_DIR}/site/FLG.PRM "C:\\TRENDAL\r\nTRAFFIC\r\nEXCHANGE\r\n")
install(FILES ${CMAKE_BINARY_DIR}/site/FLG.PRM DESTINATION site)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/TRAFFIC ${CMAKE_SOURCE_DIR}/examples/EXCHANGE
        DESTINATION site PATTERN .keep EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/examples/messages/42.txt DESTINATION site/EXCHANGE RENAME M42.M$)
kel_install_folders(site site/TRAFFIC site/EXCHANGE)
configure_file(${CMAKE_SOURCE_DIR}/doc/README-windows.txt ${CMAKE_BINARY_DIR}/README.txt
               @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME flag-kvt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "flag-kvt maintainers")
set(CPACK_PACKAGE_FILE_NAME flag-kvt-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
