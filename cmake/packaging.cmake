# What the installation holds beyond the binary; debian/ packages it (scripts/package,
# docs/dev/packaging.md).

# The addresses that the metainfo, --help and the manual page give, set here only. The bug tracker
# is a placeholder until the project has one.
set(TALLOVAN_HOMEPAGE "https://tallovan.example")
set(TALLOVAN_BUG_TRACKER "https://tallovan.example/issues")
set(TALLOVAN_SCREENSHOTS "${TALLOVAN_HOMEPAGE}/screenshots")

# The icon in the hicolor sizes, rendered from the SVG by our own tool; the SVG itself is the
# scalable one.
set(TALLOVAN_ICON_PNGS)
foreach(size 16 22 24 32 48 64 128 256 512)
  set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/tallovan.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            $<TARGET_FILE:tallovan_svg2png> ${PROJECT_SOURCE_DIR}/src/assets/icon.svg ${png} ${size}
    DEPENDS tallovan_svg2png ${PROJECT_SOURCE_DIR}/src/assets/icon.svg
    VERBATIM)
  list(APPEND TALLOVAN_ICON_PNGS ${png})
  install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(tallovan_install_files ALL DEPENDS ${TALLOVAN_ICON_PNGS})

configure_file(packaging/example.tallovan.Tallovan.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/packaging/example.tallovan.Tallovan.metainfo.xml @ONLY)
configure_file(packaging/tallovan.1.in ${CMAKE_BINARY_DIR}/packaging/tallovan.1 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/example.tallovan.Tallovan.metainfo.xml DESTINATION share/metainfo)
# Installed as it is: the packaging compresses it.
install(FILES ${CMAKE_BINARY_DIR}/packaging/tallovan.1 DESTINATION share/man/man1)
