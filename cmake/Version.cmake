# The version block of the executable: numbers from project(), texts below.
# The build time stands for the link time stamp. It comes from the sources,
# not from the clock, so that configuring again with nothing changed leaves
# the generated header alone and nothing is compiled or linked again:
# SOURCE_DATE_EPOCH when set (reproducible builds), else the time of the
# checked-out commit, else (a tree without git) the configure time.
find_package(Git QUIET)
set(NUK_BUILD_EPOCH "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(NUK_BUILD_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
elseif(GIT_FOUND AND EXISTS "${CMAKE_SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" log -1 --format=%ct
    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE NUK_BUILD_EPOCH
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT NUK_BUILD_EPOCH MATCHES "^[0-9]+$")
  string(TIMESTAMP NUK_BUILD_EPOCH "%s" UTC)
endif()
set(_nuk_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} "${NUK_BUILD_EPOCH}")
string(TIMESTAMP NUK_BUILD_TIME "%Y-%m-%dT%H:%M:%S" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${_nuk_saved_epoch}")
set(NUK_LEGAL_COPYRIGHT "Copyright (C) Corvantis")
set(NUK_LEGAL_TRADEMARKS "")
set(NUK_COMPANY_NAME "Corvantis")
set(NUK_PRODUCT_NAME "qtx3D Tablet")
set(NUK_FILE_DESCRIPTION "qtx3D Tablet client")
set(NUK_INTERNAL_NAME "qtx3DTablet")
set(NUK_ORIGINAL_FILE_NAME "qtx3DTablet")
set(NUK_COMMENTS "")
set(NUK_CURRENT_PROGRAM_VERSION "${PROJECT_VERSION}")
set(NUK_CURRENT_DATABASE_VERSION "")
set(NUK_BUILD_INFO "")
if(GIT_FOUND AND EXISTS "${CMAKE_SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --short HEAD
    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE NUK_BUILD_INFO
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
set(NUK_VERSION_DETAILS "${PROJECT_VERSION}")
if(NUK_BUILD_INFO)
  string(APPEND NUK_VERSION_DETAILS " (${NUK_BUILD_INFO})")
endif()
configure_file("${CMAKE_SOURCE_DIR}/cmake/nukVersionBlock.h.in"
  "${CMAKE_BINARY_DIR}/generated/nukVersionBlock.h" @ONLY)
