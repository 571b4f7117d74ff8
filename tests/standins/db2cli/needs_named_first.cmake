# Run as cmake -DMODULE=cmake/libpq_needs.cmake -P needs_named_first.cmake: the libraries named ahead of libpq are the
# files that the loader found, in the wanted order, without those that it did not find or does not list.
include(${MODULE})
set(ldd_output "\tlinux-vdso.so.1 (0x00007ffd)
\tlibssl.so.3 => /lib/x86_64-linux-gnu/libssl.so.3 (0x00007f2c)
\tlibkrb5.so.3 => not found
\tlibcrypto.so.3 => /opt/ssl/lib/libcrypto.so.3 (0x00007f2a)
\tlibgnutls.so.300 => /lib/x86_64-linux-gnu/libgnutls.so.300 (0x00007f2b)
\t/lib64/ld-linux-x86-64.so.2 (0x00007f2c)
")
tarv_needs_named_first("${ldd_output}" "libcrypto.so.3;libgnutls.so.30;libkrb5.so.3;libssl.so.3;libgmp.so.10" named)
set(expected ",/opt/ssl/lib/libcrypto.so.3,/lib/x86_64-linux-gnu/libssl.so.3")
if(NOT named STREQUAL expected)
    message(FATAL_ERROR "named '${named}', not '${expected}'")
endif()
tarv_needs_named_first("" "libcrypto.so.3" named)
if(NOT named STREQUAL "")
    message(FATAL_ERROR "named '${named}' without an answer of the loader")
endif()
