# What each of the project's programs ships with, so that a new program needs one line:
#
#   kelp_program(kelp DESCRIPTION "Extracts ...")
#
# On Windows: version information and an application manifest compiled into the .exe, which is
# installed at the top of the ZIP. Elsewhere: the binary in bin, the man page doc/<program>.1 in
# man1 (compressed as Debian wants in the .deb's layout), and the program linked statically
# unless KELP_STATIC is off. The programs are listed in the global property KELP_PROGRAMS, from
# which the top level adds each man page's test and writes kelp-programs.txt for the package check.

set(KELP_COPYRIGHT "Copyright (c) 2026 The Kelp developers")

function(kelp_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION" "")
  if(NOT arg_DESCRIPTION)
    message(FATAL_ERROR "kelp_program(${target}) needs a DESCRIPTION")
  endif()
  set_property(GLOBAL APPEND PROPERTY KELP_PROGRAMS ${target})
  set_property(TARGET ${target} PROPERTY KELP_DESCRIPTION "${arg_DESCRIPTION}")

  if(WIN32)
    # Read by the templates.
    set(program ${target})
    set(description "${arg_DESCRIPTION}")
    set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/program.manifest.in ${manifest} @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/program.rc.in
      ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}.rc PROPERTIES
      OBJECT_DEPENDS ${manifest})
    install(TARGETS ${target} RUNTIME DESTINATION .)
    return()
  endif()

  # The sanitizers need their dynamic runtime.
  if(KELP_STATIC AND NOT KELP_SANITIZE)
    target_link_options(${target} PRIVATE -static)
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # strip keeps the compilers' .comment section (their names and versions); a stripped install
  # (cmake --install --strip, every package) drops it too.
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")
  set(page ${PROJECT_SOURCE_DIR}/doc/${target}.1)
  if(KELP_DEBIAN_PACKAGE)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${target}.1.gz)
    # -n: no name or time stamp in the header, so the package is the same whenever it is built.
    add_custom_command(OUTPUT ${compressed}
      COMMAND gzip -9nc ${page} > ${compressed}
      DEPENDS ${page})
    add_custom_target(${target}_man_page ALL DEPENDS ${compressed})
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endfunction()
