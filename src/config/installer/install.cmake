# What installing puts on a Linux desktop, and the Debian package made of it (cpack in the
# build tree): the program, its desktop entry, AppStream metainfo and copyright file, and
# the bundle icons in the hicolor theme. Name, identifier and description are the
# program's own (config/app_config.h).
include(GNUInstallDirs)
# Installing (and cpack) takes the program as built; it builds nothing, not even the tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

function(tarvix_config_text constant out)
  file(STRINGS ${CMAKE_SOURCE_DIR}/src/config/app_config.h line
    REGEX "constexpr std::string_view ${constant} = \"")
  string(REGEX REPLACE ".*${constant} = \"([^\"]*)\".*" "\\1" value "${line}")
  if(value STREQUAL "" OR value STREQUAL "${line}")
    message(FATAL_ERROR "${constant} not found in src/config/app_config.h")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
tarvix_config_text(kProductName TARVIX_PRODUCT_NAME)
tarvix_config_text(kIdentifier TARVIX_IDENTIFIER)
tarvix_config_text(kDescription TARVIX_DESCRIPTION)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/config/app_config.h)

set(installer ${CMAKE_CURRENT_LIST_DIR})
set(generated ${CMAKE_BINARY_DIR}/generated/installer)
configure_file(${installer}/desktop-entry.in ${generated}/${TARVIX_IDENTIFIER}.desktop @ONLY)
# The changelog and the metainfo name the version they hold; its date is SOURCE_DATE_EPOCH's
# when that is set.
set(TARVIX_MAINTAINER "Tarvix developers <developers@tarvix.app>")
string(TIMESTAMP TARVIX_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP TARVIX_RELEASE_DAY "%Y-%m-%d" UTC)
configure_file(${installer}/metainfo.xml.in ${generated}/${TARVIX_IDENTIFIER}.metainfo.xml @ONLY)
configure_file(${installer}/changelog.in ${generated}/changelog @ONLY)
execute_process(COMMAND gzip -9nf ${generated}/changelog COMMAND_ERROR_IS_FATAL ANY)

install(TARGETS tarvix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${generated}/${TARVIX_IDENTIFIER}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${generated}/${TARVIX_IDENTIFIER}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${installer}/copyright ${generated}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The bundle icons that a Linux desktop reads; icon.icns and icon.ico are other systems'.
set(icons ${CMAKE_SOURCE_DIR}/src/config/icons)
set(hicolor ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${icons}/32x32.png DESTINATION ${hicolor}/32x32/apps RENAME ${TARVIX_IDENTIFIER}.png)
install(FILES ${icons}/128x128.png DESTINATION ${hicolor}/128x128/apps RENAME ${TARVIX_IDENTIFIER}.png)
install(FILES ${icons}/128x128@2x.png DESTINATION ${hicolor}/128x128@2/apps RENAME ${TARVIX_IDENTIFIER}.png)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${TARVIX_DESCRIPTION}")
# The synopsis is the summary above; CPack indents these lines below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${TARVIX_PRODUCT_NAME} keeps remote hosts in nested groups, runs SSH sessions in
tabs and split panes, browses and edits remote files over SFTP, checks every
host key and keeps passwords and keys in the Secret Service.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARVIX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The run-time libraries as dpkg-shlibdeps finds them in the program, and the Secret
# Service that holds the secrets a login needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS gnome-keyring)
include(CPack)
