# The library is one target, quvutils, built from modules: each family of
# the library (streams, plist, ...) and of the platform layer (platform/com,
# platform/files, ...) is an object library that sees only what it may use,
# so that a stray include fails to compile instead of growing a dependency.
#
# A module sees:
# - the public headers (include/), as every user of the library does;
# - its own folder, under the name it has in the source tree, so that its
#   sources include their private headers as "threading/task_key.h" (library
#   families) or "open_file.h" (platform families);
# - for each platform family it USES, that family's internal.h and nothing
#   else of it, as "platform/<family>/internal.h".

set(QUV_MODULE_ROOTS ${PROJECT_BINARY_DIR}/module-roots)

# quv_add_module(<name> [PLATFORM] SOURCES <file>... [USES <platform family>...])
# <name> is the folder: "streams", or "files" with PLATFORM for
# platform/files. A platform family with an internal.h offers it to others.
function(quv_add_module name)
  cmake_parse_arguments(ARG "PLATFORM" "" "SOURCES;USES" ${ARGN})
  if(ARG_PLATFORM)
    set(target quv_platform_${name})
    set(relative platform/${name})
  else()
    set(target quv_${name})
    set(relative ${name})
  endif()

  add_library(${target} OBJECT ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/include)
  if(NOT ARG_PLATFORM)
    # The folder under its own name, through a link, so that the rest of
    # the source tree stays out of reach.
    set(root ${QUV_MODULE_ROOTS}/${name})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
    target_include_directories(${target} PRIVATE ${root})
  endif()

  foreach(family IN LISTS ARG_USES)
    set(boundary ${QUV_MODULE_ROOTS}/platform-${family}-internal)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/platform/${family}/internal.h)
      message(FATAL_ERROR "${relative} uses platform/${family}, which offers no internal.h")
    endif()
    # A forwarding header rather than a link: internal.h includes its
    # family's private headers relative to where it really is.
    file(MAKE_DIRECTORY ${boundary}/platform/${family})
    file(CONFIGURE OUTPUT ${boundary}/platform/${family}/internal.h
         CONTENT "#include \"${PROJECT_SOURCE_DIR}/platform/${family}/internal.h\"\n")
    target_include_directories(${target} PRIVATE ${boundary})
  endforeach()

  target_compile_definitions(${target} PRIVATE QUVUTILS_BUILDING)
  if(NOT BUILD_SHARED_LIBS)
    target_compile_definitions(${target} PRIVATE QUVUTILS_STATIC)
  endif()
  target_link_libraries(${target} PRIVATE Threads::Threads)
  quv_enable_warnings(${target})
  target_sources(quvutils PRIVATE $<TARGET_OBJECTS:${target}>)
endfunction()
