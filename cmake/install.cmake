# Installation in the Debian layout and the .deb that carries it.
#
#   cmake --install build/release --prefix ~/.local   # bin/, share/man/, share/applications/, ...
#   cpack --config build/release/CPackConfig.cmake -G DEB
#
# The fonts come from Debian's unifont package, so the package depends on it; the libraries' packages
# are found by dpkg-shlibdeps from what the executables link.
include(GNUInstallDirs)

set(TOVA_PACKAGING_DIR "${CMAKE_CURRENT_LIST_DIR}/../packaging")
cmake_path(NORMAL_PATH TOVA_PACKAGING_DIR)

install(TARGETS tova boardtest RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# The project's modules, private, opened by their place relative to bin/.
install(TARGETS ${TOVA_MODULES} LIBRARY DESTINATION "${TOVA_MODULE_DIR}")
# Relocations resolved at start and made read-only, as Debian's hardened builds link.
target_link_options(tova PRIVATE -Wl,-z,relro,-z,now)
target_link_options(boardtest PRIVATE -Wl,-z,relro,-z,now)
# The compilers' version notes are of no use in an installed program (what dh_strip drops too).
set(TOVA_INSTALLED_BINARIES "${CMAKE_INSTALL_BINDIR}/tova" "${CMAKE_INSTALL_BINDIR}/boardtest")
foreach(module IN LISTS TOVA_MODULES)
  list(APPEND TOVA_INSTALLED_BINARIES "${TOVA_MODULE_DIR}/$<TARGET_FILE_NAME:${module}>")
endforeach()
foreach(installed IN LISTS TOVA_INSTALLED_BINARIES)
  install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${installed}\"
                  COMMAND_ERROR_IS_FATAL ANY)")
endforeach()
# The manual pages, made at build time from the programs' own tables (host/cli/manual_page.h),
# compressed as Debian keeps them. The date honours SOURCE_DATE_EPOCH.
add_executable(manual_page_tool "${PROJECT_SOURCE_DIR}/host/mains/manual_page_tool.cpp")
target_link_libraries(manual_page_tool PRIVATE pc98_host_cli)
string(TIMESTAMP TOVA_MANUAL_DATE "%Y-%m-%d" UTC)
set(TOVA_MANUAL_DIR "${CMAKE_CURRENT_BINARY_DIR}/man")
file(MAKE_DIRECTORY "${TOVA_MANUAL_DIR}")
set(TOVA_MANUAL_PAGES "")
foreach(program tova boardtest)
  set(page "${TOVA_MANUAL_DIR}/${program}.1")
  add_custom_command(OUTPUT "${page}" "${page}.gz"
                     COMMAND manual_page_tool ${program} ${PROJECT_VERSION} ${TOVA_MANUAL_DATE} "${page}"
                     COMMAND gzip -9 -n -f -k "${page}"
                     DEPENDS manual_page_tool VERBATIM)
  list(APPEND TOVA_MANUAL_PAGES "${page}" "${page}.gz")
  install(FILES "${page}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${TOVA_MANUAL_PAGES})

install(FILES "${TOVA_PACKAGING_DIR}/tova.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${TOVA_PACKAGING_DIR}/tova.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
# One script completes both programs; bash-completion loads a command's file by its name.
install(FILES "${TOVA_PACKAGING_DIR}/tova.bash-completion"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" RENAME tova)
install(FILES "${TOVA_PACKAGING_DIR}/tova.bash-completion"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" RENAME boardtest)
install(FILES "${TOVA_PACKAGING_DIR}/copyright" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/tova")
# Debian keeps a package's change log compressed in its documentation directory.
set(TOVA_CHANGELOG_GZ "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz")
file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/packaging")
add_custom_command(OUTPUT "${TOVA_CHANGELOG_GZ}"
                   COMMAND gzip -9 -n -c "${TOVA_PACKAGING_DIR}/changelog" > "${TOVA_CHANGELOG_GZ}"
                   DEPENDS "${TOVA_PACKAGING_DIR}/changelog" VERBATIM)
add_custom_target(tova_changelog ALL DEPENDS "${TOVA_CHANGELOG_GZ}")
install(FILES "${TOVA_CHANGELOG_GZ}" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/tova")

set(TOVA_MAINTAINER "TOVA98 maintainers <maintainers@users.noreply.c-seed-13d0383a.example>"
    CACHE STRING "The .deb's Maintainer field")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "tova")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "TOVA98")
set(CPACK_PACKAGE_CONTACT "${TOVA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "eight-pen chart recorder for the NEC PC-9801, on a model of the machine")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TOVA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "unifont")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The extended description; CPack puts the summary line before it and formats it for the control file.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "TOVA samples the eight inputs of an 8255-based A/D board about 1000 times a
second and draws them as eight coloured traces on the PC-9801's graphic
screen, sweeping or scrolling, with hard copies on a PR-201 printer.
boardtest shows the board's inputs and outputs as numbers and bars.

Both programs run on this package's own model of the machine, in a window or
headless. The board's inputs are fed by test waves, recordings (WAV, sigrok
sessions, CSV), pipes, sound cards or instruments that libsigrok drives; the
screen, the printout and every conversion can be saved as files.")
include(CPack)
