# Copies the skin folder SOURCE to DEST, filling @TESSARIND_VERSION@ in the
# XML files with VERSION. Run as: cmake -DSOURCE=... -DDEST=... -DVERSION=... -P copy_skin.cmake
foreach(var SOURCE DEST VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "copy_skin.cmake needs -D${var}=...")
  endif()
endforeach()

set(TESSARIND_VERSION ${VERSION})
file(GLOB_RECURSE files RELATIVE ${SOURCE} ${SOURCE}/*)
foreach(file ${files})
  if(file MATCHES "\\.xml$")
    # @ONLY: @NAME@ only, so a ${...} in a skin stays as written.
    configure_file(${SOURCE}/${file} ${DEST}/${file} @ONLY)
  else()
    configure_file(${SOURCE}/${file} ${DEST}/${file} COPYONLY)
  endif()
endforeach()
