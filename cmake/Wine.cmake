# Windows programs of the win64 and win32 builds run here under Wine, in a
# private prefix inside the build tree: 64-bit ones with wine64, 32-bit ones
# with the plain loader (a 32-bit start through wine64 costs an extra process).
# scripts/wine-session.sh creates the prefix, keeps one wineserver alive and
# provides the X display; the wrapper only points at them.
set(SCR_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(SCR_WINE_LOADER /usr/lib/wine/wine64)
else()
  set(SCR_WINE_LOADER /usr/lib/wine/wine)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
