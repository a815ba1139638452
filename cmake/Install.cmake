# What `cmake --install` puts in place (the program, its menu entry, icons, AppStream metainfo,
# man page and the launcher the menu entry runs); debian/ packages the same files. The prefix
# may be given at install time; DESTDIR is honoured.
include(GNUInstallDirs)

set(ORV_APP_ID org.orvanta.Orvanta)  # AppStream id; also the names of the entry and the icon
set(ORV_ICON_SIZES 16 22 24 32 48 64 128 256)
string(REPLACE ";" " " ORV_ICON_SIZE_TEXT "${ORV_ICON_SIZES}")
set(ORV_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(ORV_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

# The icon files, drawn at build time by the same code that gives the windows their icon.
# A tool of the build, not part of the program: it is built without the sanitizers, which would
# fail the build on reports from the image libraries' own start-up.
add_executable(orvanta_make_icons ${ORV_PACKAGING_DIR}/make_icons.cpp
  ${CMAKE_SOURCE_DIR}/platform/desktop/program_icon_pixels.cpp)
target_include_directories(orvanta_make_icons PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(orvanta_make_icons PRIVATE orv_opencv_files)
foreach(property COMPILE_OPTIONS LINK_OPTIONS)
  get_target_property(options orvanta_make_icons ${property})
  if(options)
    list(FILTER options EXCLUDE REGEX "^-fsanitize|^-fno-omit-frame-pointer$")
    set_target_properties(orvanta_make_icons PROPERTIES ${property} "${options}")
  endif()
endforeach()
set(ORV_ICON_FILES)
foreach(size ${ORV_ICON_SIZES})
  list(APPEND ORV_ICON_FILES ${ORV_PACKAGING_OUT}/icons/${size}x${size}/apps/${ORV_APP_ID}.png)
endforeach()
add_custom_command(OUTPUT ${ORV_ICON_FILES}
  COMMAND orvanta_make_icons ${ORV_PACKAGING_OUT}/icons ${ORV_APP_ID} ${ORV_ICON_SIZES}
  DEPENDS orvanta_make_icons
  COMMENT "Drawing the program's icon at ${ORV_ICON_SIZE_TEXT} pixels")

# The man page, compressed as Debian keeps man pages.
configure_file(${ORV_PACKAGING_DIR}/orvanta.1.in ${ORV_PACKAGING_OUT}/orvanta.1 @ONLY)
add_custom_command(OUTPUT ${ORV_PACKAGING_OUT}/orvanta.1.gz
  COMMAND gzip -9 -n -c ${ORV_PACKAGING_OUT}/orvanta.1 > ${ORV_PACKAGING_OUT}/orvanta.1.gz
  DEPENDS ${ORV_PACKAGING_OUT}/orvanta.1
  COMMENT "Compressing the man page")
add_custom_target(orvanta_packaging_files ALL
  DEPENDS ${ORV_ICON_FILES} ${ORV_PACKAGING_OUT}/orvanta.1.gz)

# The launcher finds the program by its place relative to itself, so the installed tree works
# wherever it lands (a DESTDIR, another prefix).
set(ORV_LAUNCHER_DIR ${CMAKE_INSTALL_LIBEXECDIR}/orvanta)
file(RELATIVE_PATH ORV_LAUNCHER_TO_PROGRAM
  ${CMAKE_INSTALL_FULL_LIBEXECDIR}/orvanta ${CMAKE_INSTALL_FULL_BINDIR}/orvanta)
configure_file(${ORV_PACKAGING_DIR}/orvanta-launcher.in ${ORV_PACKAGING_OUT}/orvanta-launcher
  @ONLY)
configure_file(${ORV_PACKAGING_DIR}/orvanta.metainfo.xml.in
  ${ORV_PACKAGING_OUT}/${ORV_APP_ID}.metainfo.xml @ONLY)

install(TARGETS orvanta RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The repair program, which the program starts when its video folder holds unfinished takes.
install(TARGETS orvanta_repair RUNTIME DESTINATION ${ORV_LAUNCHER_DIR})
install(PROGRAMS ${ORV_PACKAGING_OUT}/orvanta-launcher DESTINATION ${ORV_LAUNCHER_DIR})
install(FILES ${ORV_PACKAGING_OUT}/${ORV_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${ORV_PACKAGING_OUT}/orvanta.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(DIRECTORY ${ORV_PACKAGING_OUT}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# The menu entry names the launcher by its absolute path, known only at install time (a prefix
# given to `cmake --install --prefix` or the package build's /usr), so it is written then.
if(IS_ABSOLUTE ${ORV_LAUNCHER_DIR})
  set(ORV_LAUNCHER_INSTALLED ${ORV_LAUNCHER_DIR}/orvanta-launcher)
else()
  set(ORV_LAUNCHER_INSTALLED "\${CMAKE_INSTALL_PREFIX}/${ORV_LAUNCHER_DIR}/orvanta-launcher")
endif()
install(CODE "
  set(ORV_LAUNCHER \"${ORV_LAUNCHER_INSTALLED}\")
  set(ORV_APP_ID ${ORV_APP_ID})
  configure_file(${ORV_PACKAGING_DIR}/orvanta.desktop.in
    ${ORV_PACKAGING_OUT}/install/${ORV_APP_ID}.desktop @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\"
    TYPE FILE FILES ${ORV_PACKAGING_OUT}/install/${ORV_APP_ID}.desktop)
")
