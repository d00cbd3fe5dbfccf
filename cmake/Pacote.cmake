# The Debian package (CPack's DEB generator; scripts/empacotar.sh builds it): the window program,
# blocox, the menu and autostart entries, the icon, a user unit for the monitor without a window
# (shipped disabled), the manual pages, the licence and the changelog. Dependencies come from the shared libraries
# the programs actually link (dpkg-shlibdeps), plus what they only load at run time.
set(PACOTE_NOME virodizedozurez)
set(PACOTE_FONTES ${PROJECT_SOURCE_DIR}/pacote)
set(PACOTE_DOC ${CMAKE_INSTALL_DATADIR}/doc/${PACOTE_NOME})

install(TARGETS VirodizedOzureZ blocox_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PACOTE_FONTES}/virodizedozurez.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PACOTE_FONTES}/virodizedozurez.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PACOTE_FONTES}/blocox-monitorar.service DESTINATION lib/systemd/user)
# XDG autostart entries are read from /etc/xdg/autostart only, whatever the prefix.
install(FILES ${PACOTE_FONTES}/virodizedozurez-autostart.desktop DESTINATION /etc/xdg/autostart
        RENAME virodizedozurez.desktop)
install(FILES ${PACOTE_FONTES}/copyright ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${PACOTE_DOC})

set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# The changelog names the full version; CPack appends the release to the package's own.
set(PACOTE_VERSAO ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(PACOTE_GERADO ${PROJECT_BINARY_DIR}/pacote)
configure_file(${PACOTE_FONTES}/changelog.in ${PACOTE_GERADO}/changelog.Debian @ONLY)
# gzip -n: no name or time stamp inside, so the same sources give the same package.
execute_process(COMMAND gzip -9 -n -f ${PACOTE_GERADO}/changelog.Debian COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${PACOTE_GERADO}/changelog.Debian.gz DESTINATION ${PACOTE_DOC})
# The manual pages, compressed the same reproducible way.
foreach(pagina blocox.1 VirodizedOzureZ.1)
    configure_file(${PACOTE_FONTES}/man/${pagina} ${PACOTE_GERADO}/man/${pagina} COPYONLY)
    execute_process(COMMAND gzip -9 -n -f ${PACOTE_GERADO}/man/${pagina} COMMAND_ERROR_IS_FATAL ANY)
    install(FILES ${PACOTE_GERADO}/man/${pagina}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
# dpkg keeps a changed file of /etc across upgrades; the autostart entry is one.
file(WRITE ${PACOTE_GERADO}/conffiles "/etc/xdg/autostart/virodizedozurez.desktop\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PACOTE_NOME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "VirodizedOzureZ maintainers <maintainers@users.noreply.c-seed-c895e154.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "signer and transmitter of Bloco X fiscal files")
# The summary above is the synopsis line; CPack indents these lines and marks the empty one.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Signs the Bloco X files (Reducao Z and Estoque) that the point-of-sale
software drops into an outbox folder with the shop's e-CNPJ certificate
(PKCS#12 file or PKCS#11 token), sends them to the state tax authority's
reception service over HTTPS and answers with a return or error file.

The package holds the tray program VirodizedOzureZ (started at login), the
command-line companion blocox, and a systemd user unit that runs the same
monitor without a window (blocox monitorar), disabled by default.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the tokens' PKCS#11 proxy module.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "p11-kit-modules")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PACOTE_GERADO}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
include(CPack)
