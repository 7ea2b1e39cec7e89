# The native filter checksums its chunks with zlib's CRC-32.
find_package(ZLIB REQUIRED)
target_link_libraries(${name} PRIVATE ZLIB::ZLIB)
