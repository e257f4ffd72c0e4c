# The POSIX family uses POSIX alone: each unit of host/posix is compiled against POSIX
# (with its XSI option, which sigaltstack and the sticky bit need) and nothing more,
# with clang and libc++, so that a call or a constant of glibc's or Linux's own stops
# it; and the Linux names that glibc shows even to such a compile are refused by name.
#
#   cmake -DCLANGXX=clang++ -DSOURCE_DIR=. [-DINCLUDES=dir;dir] -P tests/posix_only_check.cmake
cmake_minimum_required(VERSION 3.20)
get_filename_component(SOURCE_DIR ${SOURCE_DIR} ABSOLUTE)

# Not yet checked: none; a unit named here is compiled by the Linux build only.
set(notYetChecked)
# What glibc declares whatever the program asks for, and only Linux has.
set(linuxHeaders "<linux/" "<asm/" "<sys/sysmacros.h>")
set(linuxNames CLOCK_MONOTONIC_COARSE CLOCK_REALTIME_COARSE CLOCK_BOOTTIME CLOCK_MONOTONIC_RAW
  SIGPWR SIGSTKFLT SIGIO _NSIG)

if(NOT CLANGXX)
  message(FATAL_ERROR "clang++ with libc++ is needed to check host/posix "
    "(scripts/ensure-packages test)")
endif()
set(faults 0)
file(GLOB units RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/host/posix/*.cpp)
file(GLOB sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/host/posix/*.cpp ${SOURCE_DIR}/host/posix/*.h)
set(includeFlags)
foreach(dir ${INCLUDES})
  list(APPEND includeFlags -isystem ${dir})
endforeach()
set(checked 0)
foreach(unit ${units})
  if(unit IN_LIST notYetChecked)
    message(STATUS "${unit}: not yet checked")
    continue()
  endif()
  execute_process(
    COMMAND ${CLANGXX} -std=c++20 -stdlib=libc++ -fsyntax-only -U_GNU_SOURCE
            -D_POSIX_C_SOURCE=200809L -D_XOPEN_SOURCE=700
            -include ${SOURCE_DIR}/tests/posix_only/libcxx_on_glibc.h
            -isystem ${SOURCE_DIR}/tests/posix_only ${includeFlags} -I${SOURCE_DIR}
            ${SOURCE_DIR}/${unit}
    RESULT_VARIABLE failed ERROR_VARIABLE errors OUTPUT_VARIABLE errors)
  if(failed)
    message(SEND_ERROR "${unit} does not compile against POSIX alone:\n${errors}")
    math(EXPR faults "${faults} + 1")
  endif()
  math(EXPR checked "${checked} + 1")
endforeach()
foreach(file ${sources})
  if(file IN_LIST notYetChecked)
    continue()
  endif()
  file(READ ${SOURCE_DIR}/${file} text)
  string(REGEX REPLACE "//[^\n]*" "" code "${text}")  # what the comments say is no use
  foreach(header ${linuxHeaders})
    string(FIND "${code}" "#include ${header}" at)
    if(at GREATER -1)
      message(SEND_ERROR "${file} includes ${header}, which only Linux has (host/linux)")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
  foreach(name ${linuxNames})
    if(code MATCHES "(^|[^A-Za-z0-9_])${name}([^A-Za-z0-9_]|$)")
      message(SEND_ERROR "${file} uses ${name}, which only Linux has (host/linux)")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()
message(STATUS "${checked} units of host/posix compiled against POSIX alone")
