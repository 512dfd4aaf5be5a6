# Third-party libraries, all from Debian packages installed by scripts/setup.
find_package(PkgConfig REQUIRED)
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
find_package(nlohmann_json 3.9 REQUIRED)
find_package(Threads REQUIRED)

# Tcl/Tk 8.6: only the platform/tk layer links these.
find_package(TCL QUIET)
if(NOT TCL_INCLUDE_PATH OR NOT TK_INCLUDE_PATH)
  message(FATAL_ERROR "Tcl/Tk 8.6 development files not found (run scripts/setup)")
endif()

# CHOLMOD (SuiteSparse) for the supernodal factorisation of large sparse
# systems in core/sparse; it brings the BLAS and LAPACK it was built with.
find_path(CHOLMOD_INCLUDE_DIR cholmod.h PATH_SUFFIXES suitesparse)
find_library(CHOLMOD_LIBRARY cholmod)
find_library(SUITESPARSECONFIG_LIBRARY suitesparseconfig)
if(NOT CHOLMOD_INCLUDE_DIR OR NOT CHOLMOD_LIBRARY OR NOT SUITESPARSECONFIG_LIBRARY)
  message(FATAL_ERROR "CHOLMOD development files not found (run scripts/setup)")
endif()
add_library(Quorvane::cholmod INTERFACE IMPORTED)
set_target_properties(Quorvane::cholmod PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${CHOLMOD_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES "${CHOLMOD_LIBRARY};${SUITESPARSECONFIG_LIBRARY}")

pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo pangoft2 fontconfig freetype2)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)

if(QUORVANE_TESTS)
  find_package(GTest REQUIRED)
endif()
