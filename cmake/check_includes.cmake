# Fails when a product source names a header by a path that climbs out of
# its folder (#include "../flash/flash_timing.h"): such an include walks
# around the layers' own include folders, which is what keeps each layer
# from seeing the ones above it. An include of anything but a quoted or
# angled path (#include SOME_MACRO) is refused too: what it names cannot be
# checked. Every product target depends on this check, so it runs before
# any of them compiles, on every build:
#
#   cmake -DSOURCE_DIR=... -DLAYERS="app;flash;..." -P check_includes.cmake
set(found "")
foreach(layer IN LISTS LAYERS)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${layer}/*.cpp ${SOURCE_DIR}/${layer}/*.h
       ${SOURCE_DIR}/${layer}/*.rc)
  foreach(source IN LISTS sources)
    file(STRINGS ${SOURCE_DIR}/${source} lines)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*\\.\\.[/\\\\][^\">]*)[\">]")
        string(APPEND found "${source}:${number}: #include \"${CMAKE_MATCH_1}\" climbs out of its folder; "
               "name the header from its layer (\"flash/flash_timing.h\"), as the layer may see it\n")
      elseif(line MATCHES "^[ \t]*#[ \t]*include" AND NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*(\"[^\"]+\"|<[^>]+>)")
        string(STRIP "${line}" shown)
        string(APPEND found "${source}:${number}: ${shown}: include a header by its quoted or angled path, "
               "which the layers' check can read\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "${found}")
endif()
