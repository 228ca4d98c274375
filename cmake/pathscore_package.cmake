# `cpack -G DEB` in the build folder writes pathscore_<version>_<arch>.deb. Its dependencies are derived from
# the libraries the program links (dpkg-shlibdeps); gnuplot draws the page's figures and GNU parallel runs
# batches, so both are recommended.
# `cmake --build BUILD --target package` (and `install`) build everything first, so that a fresh build folder
# packages what it installs; configure with -DPATHSCORE_TESTS=OFF -DPATHSCORE_BENCHMARKS=OFF to build only that.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pathscore)
set(CPACK_PACKAGE_VENDOR "pathscore developers")
set(CPACK_PACKAGE_CONTACT "pathscore developers <pathscore@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "assess a navigation trajectory on its own and against a reference")
set(CPACK_PACKAGE_DESCRIPTION
  "pathscore assesses a GNSS/INS trajectory: statistics of the trajectory on its own and epoch-by-epoch\n\
comparison with a reference (differences, normalized differences, integrity, availability), written as\n\
text reports, record files, gnuplot scripts, a summary, an HTML page, an XML log and error report.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnuplot-nox | gnuplot, parallel")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "slurm-client")
include(CPack)
