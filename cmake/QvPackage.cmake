# `cpack -G DEB` in the build folder: one Debian package with the program, both
# libraries, their headers, pkg-config files and CMake packages, under /usr.
# dpkg-shlibdeps works out the Debian 12 packages it depends on (Qt, libcurl,
# HarfBuzz's subsetter, libdeflate).
set(CPACK_PACKAGE_NAME qv-davudodi)
set(CPACK_PACKAGE_VERSION ${QV_LIBRARY_VERSION})
set(CPACK_PACKAGE_VENDOR Quorvane)
set(CPACK_PACKAGE_CONTACT "Quorvane developers <dev@quorvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Test harness for the QV_ZIrur editor and QV_SendMail mail libraries")
set(CPACK_PACKAGE_DESCRIPTION
    "The Qt desktop harness QV_DAvudOdi with the editor library libQV_ZIrur (RTF and .rvf, merge fields, PDF and HTML output), the mail library libQV_SendMail (SMTP over libcurl), their headers, pkg-config files and CMake packages.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Release debug information stays in the build tree, not in the package.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Text is set in metric-compatible twins of the fonts documents name (Times
# New Roman, Arial, Courier New, Calibri, Cambria), so lines break where the
# author's word processor breaks them; the CJK family covers East Asian text.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, fonts-crosextra-carlito")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-crosextra-caladea, fonts-wqy-microhei")

include(CPack)
