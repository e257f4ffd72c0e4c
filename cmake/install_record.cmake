# What an installation leaves for its uninstall, in the build folder, even when it stops
# half-way (a file that is not built, a full disk): install_manifest.txt names every file
# installed so far, rewritten after each one, and install_folders.txt every folder that an
# installation from this build folder made, the deepest first, so that the uninstall
# removes those that it leaves empty and no folder that was there before.
#
# kel_install_folders(FOLDER...) names the folders that an install rule puts files in
# (relative to the prefix, or absolute); kel_install_record() at the end of the
# configuration writes the script that the first install rule runs.
include_guard(GLOBAL)

function(kel_install_folders)
  set_property(GLOBAL APPEND PROPERTY KEL_INSTALL_FOLDERS ${ARGN})
endfunction()

# The first rule of every installation (declared before any other): it runs the script
# that kel_install_record() writes.
set(KEL_INSTALL_RECORD_SCRIPT ${CMAKE_BINARY_DIR}/install_record.cmake)
install(CODE "include(\"${KEL_INSTALL_RECORD_SCRIPT}\")")

function(kel_install_record)
  get_property(folders GLOBAL PROPERTY KEL_INSTALL_FOLDERS)
  list(REMOVE_DUPLICATES folders)
  file(WRITE ${KEL_INSTALL_RECORD_SCRIPT} "# Made by the configuration (cmake/install_record.cmake).
set(kel_record_folders \"${CMAKE_BINARY_DIR}/install_folders.txt\")
set(kel_record_manifest \"${CMAKE_BINARY_DIR}/install_manifest.txt\")
set(kel_root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")

# The folders made by earlier installations from this build folder that are still there.
set(made)
if(EXISTS \"\${kel_record_folders}\")
  file(STRINGS \"\${kel_record_folders}\" earlier)
  foreach(folder IN LISTS earlier)
    if(IS_DIRECTORY \"\${folder}\")
      list(APPEND made \"\${folder}\")
    endif()
  endforeach()
endif()
set_property(GLOBAL PROPERTY KEL_INSTALL_MADE \"\${made}\")
# The folders that this one is about to make: each that its files go into and that does
# not exist yet, with its parents that do not.
set(to_make)
foreach(folder ${folders})
  if(IS_ABSOLUTE \"\${folder}\")
    set(folder \"\$ENV{DESTDIR}\${folder}\")
  else()
    set(folder \"\${kel_root}/\${folder}\")
  endif()
  while(NOT EXISTS \"\${folder}\" AND NOT folder MATCHES \"^/?$\")
    list(APPEND to_make \"\${folder}\")
    get_filename_component(folder \"\${folder}\" DIRECTORY)
  endwhile()
endforeach()
set_property(GLOBAL PROPERTY KEL_INSTALL_TO_MAKE \"\${to_make}\")

# Both lists as they stand: the manifest as cmake writes it at the end, and the folders
# made so far, a child before its parent.
function(kel_record_write)
  get_property(made GLOBAL PROPERTY KEL_INSTALL_MADE)
  get_property(to_make GLOBAL PROPERTY KEL_INSTALL_TO_MAKE)
  foreach(folder IN LISTS to_make)
    if(IS_DIRECTORY \"\${folder}\")
      list(APPEND made \"\${folder}\")
      list(REMOVE_ITEM to_make \"\${folder}\")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES made)
  list(SORT made ORDER DESCENDING)
  set_property(GLOBAL PROPERTY KEL_INSTALL_MADE \"\${made}\")
  set_property(GLOBAL PROPERTY KEL_INSTALL_TO_MAKE \"\${to_make}\")
  set(lines)
  foreach(folder IN LISTS made)
    string(APPEND lines \"\${folder}\\n\")
  endforeach()
  file(WRITE \"\${kel_record_folders}\" \"\${lines}\")
  if(NOT CMAKE_INSTALL_COMPONENT)
    string(REPLACE \";\" \"\\n\" files \"\${CMAKE_INSTALL_MANIFEST_FILES}\")
    file(WRITE \"\${kel_record_manifest}\" \"\${files}\")
  endif()
endfunction()
function(kel_record_file variable access)
  if(access STREQUAL \"MODIFIED_ACCESS\")
    kel_record_write()
  endif()
endfunction()
kel_record_write()
variable_watch(CMAKE_INSTALL_MANIFEST_FILES kel_record_file)
")
  # The last rule: the folders that held no file of the manifest (the sample's empty
  # traffic and exchange directories) are made by now.
  install(CODE "kel_record_write()")
endfunction()
