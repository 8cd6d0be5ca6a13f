# The sigrok support as a module of its own, libtova-sigrok.so: the only part of the build that
# links libsigrok. The host opens it on first use (host/sources/sigrok_support.h), so a run that
# reaches no instrument loads neither libsigrok nor the libraries it brings (glib's, udev, usb,
# bluetooth, ...). It lies beside the executables in the build tree and in lib/<multiarch>/tova
# when installed; the host finds it relative to its own executable, so it needs no RUNPATH.
include(GNUInstallDirs)
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(TOVA_MODULE_DIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}/tova")
else()
  set(TOVA_MODULE_DIR "${CMAKE_INSTALL_LIBDIR}/tova")
endif()

file(GLOB sigrok_module_sources CONFIGURE_DEPENDS
     "${PROJECT_SOURCE_DIR}/host/sources/sigrok_module/*.cpp")
# The words' number reading is the host's own, compiled into the module too.
add_library(tova_sigrok MODULE ${sigrok_module_sources} "${PROJECT_SOURCE_DIR}/host/common/words.cpp")
set_target_properties(tova_sigrok PROPERTIES
  OUTPUT_NAME tova-sigrok
  LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}"
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(tova_sigrok PRIVATE "${PC98_INCLUDE_ROOT}/pc98_host_sources"
                                               "${PC98_INCLUDE_ROOT}/pc98_host_common")
target_link_libraries(tova_sigrok PRIVATE PkgConfig::SIGROK Threads::Threads)
target_link_options(tova_sigrok PRIVATE -Wl,-z,relro,-z,now)

set_source_files_properties("${PROJECT_SOURCE_DIR}/host/sources/sigrok_support.cpp" PROPERTIES
  COMPILE_DEFINITIONS PC98_SIGROK_MODULE_FROM_BIN="../${TOVA_MODULE_DIR}/libtova-sigrok.so")
# Whatever builds a program builds the module it opens.
add_dependencies(tova tova_sigrok)
add_dependencies(boardtest tova_sigrok)
