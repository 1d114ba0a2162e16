# The documents every package carries and the CPack settings of the three packages: the ZIP of
# the Windows build, the .tar.gz of the Linux build and the .deb of the "deb" preset (linked
# dynamically, in Debian's layout). The programs themselves come from kelp_program().

set(kelp_packaging ${PROJECT_SOURCE_DIR}/packaging)

if(WIN32)
  # Windows users open these in Notepad and the like: text with CRLF line ends.
  configure_file(${kelp_packaging}/windows/README.txt ${CMAKE_BINARY_DIR}/README.txt
    @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt
    @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/LICENSE.txt DESTINATION .)
elseif(KELP_DEBIAN_PACKAGE)
  # Debian's copyright file in its machine-readable form, the licence text taken from LICENSE
  # (its title and copyright line stand in fields of their own; a blank line is written " .").
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence_text)
  string(REGEX REPLACE "^.*\n(Permission )" "\\1" licence_text "${licence_text}")
  string(REGEX REPLACE "\n+$" "" licence_text "${licence_text}")
  string(REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
  string(REPLACE "\n" "\n " licence_text " ${licence_text}")
  configure_file(${kelp_packaging}/debian/copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)
  set(changelog ${CMAKE_BINARY_DIR}/changelog.gz)
  add_custom_command(OUTPUT ${changelog}
    COMMAND gzip -9nc ${kelp_packaging}/debian/changelog > ${changelog}
    DEPENDS ${kelp_packaging}/debian/changelog)
  add_custom_target(kelp_changelog ALL DEPENDS ${changelog})
  install(FILES ${CMAKE_BINARY_DIR}/copyright ${changelog} ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kelp)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kelp)
endif()

set(CPACK_PACKAGE_NAME kelp)
set(CPACK_PACKAGE_VENDOR "The Kelp developers")
set(CPACK_PACKAGE_CONTACT "The Kelp developers <kelp@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "extracts the .dat archives of the GPL, N2/N3/NL and N4 games")
# Debian shows the lines as they are: keep them under 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Kelp unpacks the .dat archives of the GPL, N2/N3/NL and N4 racing simulations"
  "for modders. Given a game's installation folder or one of its archives, it"
  "works out which game the files belong to and writes every file of the archive,"
  "byte for byte, into the current folder, expanding compressed N4 members on the"
  "way out. It never writes outside that folder, and a damaged archive or a"
  "hostile file name is refused with a clear message.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build/;/\\\\.git")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x64)
  # Explorer's "Extract All" makes a folder of the ZIP's name already.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
elseif(KELP_DEBIAN_PACKAGE)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_GENERATOR TGZ)
endif()
include(CPack)
