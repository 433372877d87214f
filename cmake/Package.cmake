# The Debian package: `cpack -G DEB` in a build folder (scripts/package.sh builds
# the optimised program and runs it). The dependencies on shared libraries are
# worked out from the installed programs by dpkg-shlibdeps (dpkg-dev); only what
# no binary links is named here: Qt's platform plugins, loaded at run time, and a
# font with the kana and kanji of the window's captions.
set(CPACK_PACKAGE_NAME speckwork)
set(CPACK_PACKAGE_VENDOR "Speckwork")
set(CPACK_PACKAGE_CONTACT "Speckwork developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor for 32 x 32 RGB LED dot patterns")
set(CPACK_PACKAGE_DESCRIPTION
  "Speckwork paints the 32 x 32 dot patterns of RGB LED dot-matrix displays, counts the dots each colour element lights, and saves a pattern as a raw data file and a C initializer of bit masks for firmware.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-ipafont-gothic | fonts-japanese-gothic")
set(CPACK_GENERATOR DEB)
include(CPack)
