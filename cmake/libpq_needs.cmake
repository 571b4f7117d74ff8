# The libraries of `wanted`, in its order, that the loader's answer `ldd_output` (what ldd prints of a library) finds,
# each as ",FILE" with the file that it found, for a link to name ahead of the library. The file itself is named, not
# its name for the linker's search, as the loader may find it where the linker does not look. A library that the
# loader lists as not found, or does not list, is left out, and keeps its place behind the library.
function(tarv_needs_named_first ldd_output wanted out)
    set(named "")
    foreach(library IN LISTS wanted)
        string(REGEX REPLACE "([.+])" "\\\\\\1" pattern "${library}")
        if(ldd_output MATCHES "(^|\n)[ \t]*${pattern} => (/[^ \t\n]+)")
            string(APPEND named ",${CMAKE_MATCH_2}")
        endif()
    endforeach()
    set(${out} "${named}" PARENT_SCOPE)
endfunction()
