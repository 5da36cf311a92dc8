# bench_codec: our implode/explode beside StormLib's on the test corpus;
# bench_dll: the same corpus in plain lines, to set beside the DLL's (dll-vs-stormlib.sh).
find_package(ZLIB REQUIRED)
find_library(STORM_LIBRARY storm REQUIRED)
add_executable(bench_codec ${CMAKE_CURRENT_LIST_DIR}/bench_codec.cpp)
target_include_directories(bench_codec PRIVATE ${PROJECT_SOURCE_DIR}/tests/codec)
target_link_libraries(bench_codec PRIVATE scr_options pkcodec benchmark::benchmark ${STORM_LIBRARY} ZLIB::ZLIB)
add_executable(bench_dll ${CMAKE_CURRENT_LIST_DIR}/bench_dll.cpp)
target_include_directories(bench_dll PRIVATE ${PROJECT_SOURCE_DIR}/tests/codec)
target_link_libraries(bench_dll PRIVATE scr_options pkcodec ${STORM_LIBRARY} ZLIB::ZLIB)
