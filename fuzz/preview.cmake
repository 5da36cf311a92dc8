# Flash movie signature and header reading on arbitrary bytes.
scr_add_fuzzer(fuzz_swf ${CMAKE_CURRENT_LIST_DIR}/fuzz_swf.cpp swfheader)
