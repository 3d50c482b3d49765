# What the installation holds beyond the binary, and the Debian package made from it
# (scripts/package, or `cpack -G DEB` in the build directory). See docs/packaging.md.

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

# Debian wants the change log and the manual page compressed, byte for byte the same each build.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(TALLOVAN_GZIPPED)
foreach(pair "packaging/changelog|changelog.gz" "packaging/tallovan.1|tallovan.1.gz")
  string(REPLACE "|" ";" pair ${pair})
  list(GET pair 0 source)
  list(GET pair 1 target)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${target}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND ${GZIP_PROGRAM} -9nc ${PROJECT_SOURCE_DIR}/${source} > ${CMAKE_BINARY_DIR}/packaging/${target}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source})
  list(APPEND TALLOVAN_GZIPPED ${CMAKE_BINARY_DIR}/packaging/${target})
endforeach()
add_custom_target(tallovan_install_files ALL DEPENDS ${TALLOVAN_ICON_PNGS} ${TALLOVAN_GZIPPED})

install(FILES packaging/example.tallovan.Tallovan.metainfo.xml DESTINATION share/metainfo)
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION share/doc/tallovan)
install(FILES ${CMAKE_BINARY_DIR}/packaging/tallovan.1.gz DESTINATION share/man/man1)

# The fonts travel inside the binary (Qt resources, src/CMakeLists.txt): scripts/package refuses
# to build a package without them, which would draw the screens and reports with other fonts.
set(CPACK_PACKAGE_NAME tallovan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tallovan developers")
set(CPACK_PACKAGE_CONTACT "The Tallovan developers <maintainers@tallovan.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "personal bookkeeping: daily expenses, sheets and a cash book")
# CPack puts the summary above this as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tallovan keeps a daily expense book, named sheets of items with marks and
undo, and a cash book with its balance, for one person. Every record is a
JSON file in a local folder. Receipts and statements print as PDF, and a
morning reminder and an evening summary of the day's spending appear as
desktop notifications.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tallovan.example")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The shared libraries come from dpkg-shlibdeps; the QML modules are loaded at run time, so they
# are named here (one per import of our QML files, and what Qt Quick Dialogs' own dialogs import).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qml6-module-qtqml, qml6-module-qtqml-models, qml6-module-qtqml-workerscript, qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, qml6-module-qtquick-window, qml6-module-qtquick-dialogs, qml6-module-qtquick-shapes, qml6-module-qt-labs-folderlistmodel")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_GENERATOR DEB)
include(CPack)
