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
  # cmd.exe misreads the labels of a batch file with bare LF line ends.
  configure_file("${kelp_packaging}/windows/Extract with Kelp.cmd"
    "${CMAKE_BINARY_DIR}/Extract with Kelp.cmd" @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/LICENSE.txt
    "${CMAKE_BINARY_DIR}/Extract with Kelp.cmd" DESTINATION .)
elseif(KELP_DEBIAN_PACKAGE)
  # Debian's copyright file in its machine-readable form, the licence text taken from LICENSE
  # (its title and copyright line stand in fields of their own; a blank line is written " .").
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence_text)
  string(REGEX REPLACE "^.*\n(Permission )" "\\1" licence_text "${licence_text}")
  string(REGEX REPLACE "\n+$" "" licence_text "${licence_text}")
  string(REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
  string(REPLACE "\n" "\n " licence_text " ${licence_text}")
  configure_file(${kelp_packaging}/debian/copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)
  # The users' README, not the developers' one; Debian wants it and the changelog compressed
  # (-n: no name or time stamp, so the package is the same whenever it is built).
  configure_file(${kelp_packaging}/linux/README ${CMAKE_BINARY_DIR}/README @ONLY)
  set(compressed_docs)
  foreach(doc ${CMAKE_BINARY_DIR}/README ${kelp_packaging}/debian/changelog)
    get_filename_component(doc_name ${doc} NAME)
    set(gz ${CMAKE_BINARY_DIR}/${doc_name}.gz)
    add_custom_command(OUTPUT ${gz} COMMAND gzip -9nc ${doc} > ${gz} DEPENDS ${doc})
    list(APPEND compressed_docs ${gz})
  endforeach()
  add_custom_target(kelp_docs ALL DEPENDS ${compressed_docs})
  install(FILES ${CMAKE_BINARY_DIR}/copyright ${compressed_docs}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kelp)
else()
  configure_file(${kelp_packaging}/linux/README ${CMAKE_BINARY_DIR}/README @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/README ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kelp)
endif()

set(CPACK_PACKAGE_NAME kelp)
set(CPACK_PACKAGE_VENDOR "The Kelp developers")
set(CPACK_PACKAGE_CONTACT "The Kelp developers <kelp@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "extracts, lists and tests the .dat archives of the GPL, N2/N3/NL and N4 games")
# Debian shows the lines as they are: keep them under 80 characters (an empty one is a paragraph
# break).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Two tools for modders of the GPL, N2/N3/NL and N4 racing simulations. Given a"
  "game's installation folder or one of its archives, they work out which game"
  "the files belong to and read its .dat archive, expanding compressed N4"
  "members."
  ""
  "kelp writes every file of the archive, byte for byte, into the current"
  "folder. kelpx lists the members (also as JSON), tests that each can be read"
  "and expanded, and extracts chosen members into a chosen folder, on several"
  "threads. Neither writes outside its folder, and a damaged archive or a"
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
