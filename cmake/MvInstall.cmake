# cmake --install: the program and everything it loads in one folder, lib/morvane, where they find
# each other relative to themselves ($ORIGIN, the folder of /proc/self/exe); bin/morv links to the
# program there. The manual page, the help pages, the desktop file and its icon go where a
# desktop and man look for them.
include(GNUInstallDirs)
set(MV_INSTALL_FOLDER ${CMAKE_INSTALL_LIBDIR}/morvane)

install(TARGETS morv RUNTIME DESTINATION ${MV_INSTALL_FOLDER})
set(mv_installed_libraries mvwin32 mvmfc morvane mvfe_script mvfe_terminal units KsApplicationFrame)
if(TARGET mvfe_qt)
  list(APPEND mv_installed_libraries mvfe_qt)
endif()
install(TARGETS ${mv_installed_libraries} LIBRARY DESTINATION ${MV_INSTALL_FOLDER})
install(FILES ${MV_BIN_DIR}/unitsRes.dll ${MV_BIN_DIR}/TaskDialogs.def DESTINATION ${MV_INSTALL_FOLDER})

file(GLOB mv_help_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/help/*.md)
set(MV_INSTALL_HELP ${CMAKE_INSTALL_DATADIR}/morvane/help)
install(FILES ${mv_help_pages} DESTINATION ${MV_INSTALL_HELP})

# The manual page says what --help says: it is made from it.
set(mv_man_page ${CMAKE_BINARY_DIR}/morv.1)
add_custom_command(
  OUTPUT ${mv_man_page}
  COMMAND bash -c "\"$1\" --help | \"$2\" \"$(\"$1\" --version)\" >\"$3\"" man-page
          $<TARGET_FILE:morv> ${PROJECT_SOURCE_DIR}/tools/man-page ${mv_man_page}
  DEPENDS morv ${PROJECT_SOURCE_DIR}/tools/man-page
  COMMENT "Manual page morv.1"
  VERBATIM)
add_custom_target(man_page ALL DEPENDS ${mv_man_page})
install(FILES ${mv_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(TARGET mvfe_qt)
  install(FILES ${PROJECT_SOURCE_DIR}/frontends/qt/morv.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/frontends/qt/morv.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# bin/morv and the help pages beside the program, as links that stay right wherever the prefix
# is copied.
file(RELATIVE_PATH mv_program_from_bin ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${MV_INSTALL_FOLDER}/morv)
file(RELATIVE_PATH mv_help_from_folder ${CMAKE_INSTALL_PREFIX}/${MV_INSTALL_FOLDER}
     ${CMAKE_INSTALL_PREFIX}/${MV_INSTALL_HELP})
install(CODE "
  set(prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  file(MAKE_DIRECTORY \"\${prefix}/${CMAKE_INSTALL_BINDIR}\")
  file(CREATE_LINK \"${mv_program_from_bin}\" \"\${prefix}/${CMAKE_INSTALL_BINDIR}/morv\" SYMBOLIC)
  file(CREATE_LINK \"${mv_help_from_folder}\" \"\${prefix}/${MV_INSTALL_FOLDER}/help\" SYMBOLIC)
")
