# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers.
#
# The POSIX-threads flavour of the compilers is used: its C++ library is complete (the Win32
# flavour of GCC 12 lacks std::mutex and friends), and with static linking the threads runtime
# ends up inside the executable like the rest.
#
# Libraries built for Windows by scripts/build-windows-deps.sh are found through
# VORN_WINDOWS_PREFIXES (a list of install prefixes), given on the command line or in the
# environment variable of the same name.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VORN_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VORN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VORN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VORN_MINGW_TRIPLET}-windres)

if(NOT VORN_WINDOWS_PREFIXES AND DEFINED ENV{VORN_WINDOWS_PREFIXES})
  set(VORN_WINDOWS_PREFIXES "$ENV{VORN_WINDOWS_PREFIXES}")
endif()
# try_compile projects see the same prefixes.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VORN_WINDOWS_PREFIXES)

set(CMAKE_FIND_ROOT_PATH /usr/${VORN_MINGW_TRIPLET} ${VORN_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the Windows libraries' files, never the host's.
set(_vorn_pc_dirs "")
foreach(_prefix IN LISTS VORN_WINDOWS_PREFIXES)
  list(APPEND _vorn_pc_dirs ${_prefix}/lib/pkgconfig ${_prefix}/share/pkgconfig)
endforeach()
list(APPEND _vorn_pc_dirs /usr/${VORN_MINGW_TRIPLET}/lib/pkgconfig)
string(REPLACE ";" ":" _vorn_pc_dirs "${_vorn_pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${_vorn_pc_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# One self-contained executable: the C++ and GCC runtimes and winpthreads linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Wine runs the cross-built programs when a build step or test needs to.
find_program(VORN_WINE NAMES wine64 wine)
if(VORN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VORN_WINE})
endif()
