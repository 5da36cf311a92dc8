# scrpack's picture decoders (stb, libtiff) and what follows them on arbitrary bytes.
scr_add_fuzzer(fuzz_pictures ${CMAKE_CURRENT_LIST_DIR}/fuzz_pictures.cpp scrpack_pictures)
