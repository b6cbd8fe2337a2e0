# The allocator the Linux program runs under. By default the C library's, with the start-time
# settings the start program gives it (src/launcher.cpp, src/driver/allocator_setting.hpp). For
# comparison (bench/allocators.sh) the program can be built with another allocator linked in:
#
#   -DVORN_ALLOCATOR=libc (default) | jemalloc (from its static archive, with the settings of
#   src/jemalloc_settings.cpp) | mimalloc (Debian ships it shared only)
#
# A program built so does not restart itself (VORN_LINKED_ALLOCATOR); run it as
# build/run_vorn_program. Not on Windows and not with the sanitizers, which replace the allocator
# themselves: there the platform's allocator stays.
#
# vorn_link_allocator(target): links the chosen allocator into `target`. VORN_ALLOCATOR_USED names
# the allocator the build links (libc when none).

set(VORN_ALLOCATOR libc CACHE STRING "Allocator linked into the Linux program: libc, jemalloc or mimalloc")
set_property(CACHE VORN_ALLOCATOR PROPERTY STRINGS libc jemalloc mimalloc)

set(VORN_ALLOCATOR_USED libc)
if(NOT WIN32 AND NOT CMAKE_CXX_FLAGS MATCHES "sanitize")
  set(VORN_ALLOCATOR_USED ${VORN_ALLOCATOR})
endif()

add_library(vorn_allocator INTERFACE)
if(VORN_ALLOCATOR_USED STREQUAL "jemalloc")
  find_library(VORN_JEMALLOC_ARCHIVE NAMES libjemalloc.a REQUIRED)
  # The archive's malloc, defined in the program, stands in for the C library's in every shared
  # library the program loads as well. Its settings are compiled into the program.
  target_link_libraries(vorn_allocator INTERFACE ${VORN_JEMALLOC_ARCHIVE} Threads::Threads
    ${CMAKE_DL_LIBS} m)
  target_sources(vorn_allocator INTERFACE ${CMAKE_SOURCE_DIR}/src/jemalloc_settings.cpp)
elseif(VORN_ALLOCATOR_USED STREQUAL "mimalloc")
  find_package(mimalloc REQUIRED)
  # Loaded before the C library, its malloc is the one every part of the program calls. Nothing
  # names it directly, so it is kept even where the linker drops unused libraries.
  target_link_options(vorn_allocator INTERFACE -Wl,--no-as-needed)
  target_link_libraries(vorn_allocator INTERFACE mimalloc)
elseif(NOT VORN_ALLOCATOR_USED STREQUAL "libc")
  message(FATAL_ERROR "VORN_ALLOCATOR must be libc, jemalloc or mimalloc, not ${VORN_ALLOCATOR}")
endif()
if(NOT VORN_ALLOCATOR_USED STREQUAL "libc")
  target_compile_definitions(vorn_allocator INTERFACE VORN_LINKED_ALLOCATOR)
endif()

function(vorn_link_allocator target)
  target_link_libraries(${target} PRIVATE vorn_allocator)
endfunction()
