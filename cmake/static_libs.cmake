# Linux program start: every shared library the program loads costs its start some page faults
# and symbol lookups (about 0.5 ms each here). The libraries Debian also ships as static archives
# (the hash containers, expat) are linked from those archives, fmt in its header-only form, and
# the C++ runtime into the program itself. libzip has no static archive and stays shared, with
# the libraries it needs. Not with the sanitizers, which want the shared runtimes.
#
# vorn_static_libs(): called once the packages are found; sets VORN_FMT to the fmt target to
# link. vorn_static_runtime(target): the C++ runtime linked statically into `target`.

function(vorn_static_libs)
  set(VORN_FMT fmt::fmt PARENT_SCOPE)
  if(WIN32 OR CMAKE_CXX_FLAGS MATCHES "sanitize")
    return()
  endif()
  set(VORN_FMT fmt::fmt-header-only PARENT_SCOPE)
  get_property(imported DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY IMPORTED_TARGETS)
  foreach(target IN LISTS imported)
    if(NOT target MATCHES "^(absl::|EXPAT::)")
      continue()
    endif()
    foreach(property IMPORTED_LOCATION IMPORTED_LOCATION_NONE IMPORTED_LOCATION_RELEASE)
      get_target_property(location ${target} ${property})
      if(location MATCHES "\\.so(\\.[0-9.]*)?$")
        string(REGEX REPLACE "\\.so(\\.[0-9.]*)?$" ".a" archive "${location}")
        if(EXISTS "${archive}")
          set_target_properties(${target} PROPERTIES ${property} "${archive}")
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

function(vorn_static_runtime target)
  if(NOT WIN32 AND NOT CMAKE_CXX_FLAGS MATCHES "sanitize")
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
