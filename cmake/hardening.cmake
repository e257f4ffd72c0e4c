# Debian's hardening of the binaries: fortified C library calls, the stack protector,
# stack clash protection, format checks, a read-only relocation table bound at start
# (relro, bindnow) and position-independent executables. The flags are those that
# dpkg-buildflags gives on this machine with every hardening feature on, less what is
# not hardening (-g, -O2, the file prefix maps); without dpkg-buildflags, the same set as
# Debian 12 gives it. Sanitizer and fuzzing builds go without: they do checks of their
# own. Fortify needs an optimizing build and is left out of Debug builds.
option(KEL_HARDENING "Build with Debian's hardening flags" ON)

# They are the Debian package's: the Windows build goes without.
if(KEL_HARDENING AND NOT KEL_SANITIZE AND NOT KEL_FUZZ AND NOT WIN32)
  set(KEL_HARDENING_COMPILE)
  set(KEL_HARDENING_LINK)
  find_program(KEL_DPKG_BUILDFLAGS dpkg-buildflags)
  if(KEL_DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                              ${KEL_DPKG_BUILDFLAGS} --get ${kind}
                      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
                      RESULT_VARIABLE failed ERROR_QUIET)
      if(failed)
        set(flags "")
      endif()
      separate_arguments(flags UNIX_COMMAND "${flags}")
      foreach(flag ${flags})
        if(flag MATCHES "^-D_FORTIFY_SOURCE=|^-fstack-protector|^-fstack-clash-protection$|^-fcf-protection|^-mbranch-protection=|^-Wformat|^-Werror=format-security$")
          list(APPEND KEL_HARDENING_COMPILE ${flag})
        elseif(flag MATCHES "^-Wl,-z,")
          list(APPEND KEL_HARDENING_LINK ${flag})
        endif()
      endforeach()
    endforeach()
  endif()
  if(NOT KEL_HARDENING_COMPILE)
    set(KEL_HARDENING_COMPILE -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat
                              -Werror=format-security)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|amd64|i.86")
      list(APPEND KEL_HARDENING_COMPILE -fstack-clash-protection -fcf-protection)
    endif()
  endif()
  if(NOT KEL_HARDENING_LINK)
    set(KEL_HARDENING_LINK -Wl,-z,relro -Wl,-z,now)
  endif()
  list(REMOVE_DUPLICATES KEL_HARDENING_COMPILE)
  list(REMOVE_DUPLICATES KEL_HARDENING_LINK)
  foreach(flag ${KEL_HARDENING_COMPILE})
    if(flag MATCHES "^-D_FORTIFY_SOURCE=")
      add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:${flag}>)
    else()
      add_compile_options(${flag})
    endif()
  endforeach()
  add_link_options(${KEL_HARDENING_LINK})
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  list(JOIN KEL_HARDENING_COMPILE " " compileFlags)
  list(JOIN KEL_HARDENING_LINK " " linkFlags)
  message(STATUS "Hardening: ${compileFlags} ${linkFlags}, position-independent executables")
endif()
