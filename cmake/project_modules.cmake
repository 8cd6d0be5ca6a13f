# The project's modules: the parts that link a library only some runs use, each a libtova-*.so the
# host opens on first use (host/common/project_module.h), so that other runs never load it.
#
#   libtova-sigrok.so  instruments and their listing: libsigrok, and through it glib's libraries,
#                      udev, usb, bluetooth, ...
#   libtova-serve.so   the browser view's HTTP server: cpp-httplib, and through it OpenSSL and
#                      brotli
#   libtova-sndfile.so WAV recordings and replays: libsndfile, and through it FLAC, Vorbis, Opus
#                      and MPEG audio's libraries
#   libtova-minizip.so sigrok sessions replayed: libminizip
#
# They lie beside the executables in the build tree (and beside the tests, benchmarks and fuzz
# targets, which open them too) and in lib/<multiarch>/tova when installed; the host finds them
# relative to its own executable, so they need no RUNPATH. Every symbol of a module is hidden but its one entry function.
include(GNUInstallDirs)
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(TOVA_MODULE_DIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}/tova")
else()
  set(TOVA_MODULE_DIR "${CMAKE_INSTALL_LIBDIR}/tova")
endif()
set_source_files_properties("${PROJECT_SOURCE_DIR}/host/common/project_module.cpp" PROPERTIES
  COMPILE_DEFINITIONS PC98_MODULE_DIR_FROM_BIN="../${TOVA_MODULE_DIR}")
target_link_libraries(pc98_host_common PRIVATE ${CMAKE_DL_LIBS})

set(TOVA_MODULES "")
# The folders of the build's other executables, each given a copy of every module.
set(TOVA_MODULE_COPIES tests)
if(PC98_BENCHMARKS)
  list(APPEND TOVA_MODULE_COPIES bench)
endif()
if(PC98_FUZZ)
  list(APPEND TOVA_MODULE_COPIES fuzz)
endif()
function(pc98_project_module target output_name)
  cmake_parse_arguments(ARG "" "" "SOURCES;INCLUDE_FROM;LIBRARIES" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${output_name}
    LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  foreach(library IN LISTS ARG_INCLUDE_FROM)
    target_include_directories(${target} PRIVATE "${PC98_INCLUDE_ROOT}/${library}")
  endforeach()
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES})
  # A module that only hands out a library's own functions calls nothing of the C library: it is
  # linked against the compiler's runtime libraries all the same, as every shared object of the
  # package must be linked against libc.
  target_link_options(${target} PRIVATE -Wl,-z,relro,-z,now -Wl,--no-as-needed)
  foreach(dir IN LISTS TOVA_MODULE_COPIES)
    add_custom_command(TARGET ${target} POST_BUILD
                       COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/${dir}"
                       COMMAND ${CMAKE_COMMAND} -E copy_if_different "$<TARGET_FILE:${target}>"
                               "${PROJECT_BINARY_DIR}/${dir}/")
  endforeach()
  # Whatever builds a program builds the modules it opens.
  add_dependencies(tova ${target})
  add_dependencies(boardtest ${target})
  set(TOVA_MODULES ${TOVA_MODULES} ${target} PARENT_SCOPE)
endfunction()

file(GLOB sigrok_module_sources CONFIGURE_DEPENDS
     "${PROJECT_SOURCE_DIR}/host/sources/sigrok_module/*.cpp")
# The words' number reading is the host's own, compiled into the module too.
pc98_project_module(tova_sigrok tova-sigrok
  SOURCES ${sigrok_module_sources} "${PROJECT_SOURCE_DIR}/host/common/words.cpp"
  INCLUDE_FROM pc98_host_sources pc98_host_common
  LIBRARIES PkgConfig::SIGROK Threads::Threads)

# libsndfile's and minizip's functions, each as one table (host/common/*_calls.h).
pc98_project_module(tova_sndfile tova-sndfile
  SOURCES "${PROJECT_SOURCE_DIR}/host/common/sndfile_module/module_entry.cpp"
  INCLUDE_FROM pc98_host_common
  LIBRARIES PkgConfig::SNDFILE)
pc98_project_module(tova_minizip tova-minizip
  SOURCES "${PROJECT_SOURCE_DIR}/host/common/minizip_module/module_entry.cpp"
  INCLUDE_FROM pc98_host_common
  LIBRARIES PkgConfig::MINIZIP)

# The server and what only it uses; the run's PublishedView and ControlQueue stay the
# executable's, exported to the module (host/serve/serve_module/exported_to_module.list).
set(serve_module_sources "")
foreach(file IN LISTS PC98_SERVE_MODULE_FILES)
  list(APPEND serve_module_sources "${PROJECT_SOURCE_DIR}/host/serve/${file}")
endforeach()
pc98_project_module(tova_serve tova-serve
  SOURCES ${serve_module_sources} "${PROJECT_SOURCE_DIR}/host/serve/serve_module/serve_entry.cpp"
          "${PROJECT_SOURCE_DIR}/host/serve/access_token.cpp"
          "${PROJECT_SOURCE_DIR}/host/serve/event_stream.cpp"
          "${PROJECT_SOURCE_DIR}/host/serve/page_html.cpp"
          "${PROJECT_SOURCE_DIR}/host/serve/page_js.cpp"
          "${PROJECT_SOURCE_DIR}/host/serve/serve_address.cpp"
  INCLUDE_FROM pc98_host_serve pc98_host_common pc98_machine pc98_seam_types
  LIBRARIES PkgConfig::HTTPLIB nlohmann_json::nlohmann_json Threads::Threads)
target_link_options(pc98_host_serve INTERFACE
  "-Wl,--dynamic-list=${PROJECT_SOURCE_DIR}/host/serve/serve_module/exported_to_module.list")
