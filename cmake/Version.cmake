# The version block of the executable: numbers from project(), texts below.
# The build time stands in for the link time stamp.
string(TIMESTAMP NUK_BUILD_TIME "%Y-%m-%dT%H:%M:%S" UTC)
set(NUK_LEGAL_COPYRIGHT "Copyright (C) Corvantis")
set(NUK_COMPANY_NAME "Corvantis")
set(NUK_PRODUCT_NAME "qtx3D Tablet")
set(NUK_FILE_DESCRIPTION "qtx3D Tablet client")
find_package(Git QUIET)
set(NUK_BUILD_INFO "")
if(GIT_FOUND AND EXISTS "${CMAKE_SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --short HEAD
    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE NUK_BUILD_INFO
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
configure_file("${CMAKE_SOURCE_DIR}/cmake/nukVersionBlock.h.in"
  "${CMAKE_BINARY_DIR}/generated/nukVersionBlock.h" @ONLY)
