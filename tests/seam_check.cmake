# The seam and the host folders, checked on the sources' own includes: the programs'
# steps (flag/, kvt/ but their main) and the shared layer (common/) include no host
# header, what every host compiles (host/) includes nothing of one host's folder, and
# the text files' own header (common/channel.h) stays among their units.
#
#   cmake -DSOURCE_DIR=. -P tests/seam_check.cmake
cmake_minimum_required(VERSION 3.20)

set(faults 0)
function(forbid glob pattern why)
  file(GLOB files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${glob})
  foreach(file ${files})
    if(file MATCHES "/main\\.cpp$")
      continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^#include \"")
    foreach(line ${includes})
      if(line MATCHES "${pattern}")
        message(SEND_ERROR "${file}: ${line} (${why})")
      endif()
    endforeach()
  endforeach()
endfunction()

forbid("flag/*" "\"host/" "the programs call the shared layer only")
forbid("kvt/*" "\"host/" "the programs call the shared layer only")
forbid("common/*" "\"host/" "the shared layer meets the host at common/host.h only")
forbid("host/*.*" "\"host/[a-z_]+/" "what every host compiles uses no host's own units")
# Every host's folder (a folder of host/ with a host.cmake), a new one's too.
file(GLOB hostFiles RELATIVE ${SOURCE_DIR}/host ${SOURCE_DIR}/host/*/host.cmake)
set(hosts)
foreach(file ${hostFiles})
  get_filename_component(name ${file} DIRECTORY)
  list(APPEND hosts ${name})
endforeach()
list(JOIN hosts "|" hostNames)
forbid("host/posix/*" "\"host/(${hostNames})/" "the POSIX family uses no one system's own units")
foreach(folder flag kvt host host/* tools tests tests/*)
  forbid("${folder}/*.*" "\"common/channel\\.h\"" "the text files are called through common/textfile.h")
endforeach()
