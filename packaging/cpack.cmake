# The Debian package (cpack -G DEB in the build directory; scripts/package).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME phylomet)
set(CPACK_PACKAGE_VENDOR "The Phylomet developers")
set(CPACK_PACKAGE_CONTACT "The Phylomet developers <phylomet@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "companion program of a portable photosynthesis instrument")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Phylomet finds the instrument on USB, downloads every stored measurement and
shows it as the open-path or closed-path results table, saves that table as
CSV, and shows live what the instrument does while it runs. A simulated
instrument (phylomet --simulate) lets you try it without one.
.
The package installs a udev rule that gives the user at the seat access to
the instrument's HID node.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without a CJK font every Chinese text is a row of boxes; DejaVu draws the degree sign.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, fonts-dejavu-core")
# Qt's own dialogs in Chinese.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${CMAKE_CURRENT_LIST_DIR}/debian/postinst;${CMAKE_CURRENT_LIST_DIR}/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
