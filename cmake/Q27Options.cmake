# Collects the .cpp files directly inside each folder (subfolders belong to other layers).
# A layer without sources yet still builds, from an empty unit.
function(q27_glob out)
    set(files "")
    foreach(dir IN LISTS ARGN)
        file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
        list(APPEND files ${found})
    endforeach()
    if(NOT files)
        set(files ${CMAKE_SOURCE_DIR}/cmake/EmptyUnit.cpp)
    endif()
    set(${out} ${files} PARENT_SCOPE)
endfunction()

set(Q27_SANITIZE_FLAGS "")
if(Q27_SANITIZE)
    list(JOIN Q27_SANITIZE "," q27_sanitizers)
    set(Q27_SANITIZE_FLAGS -fsanitize=${q27_sanitizers} -fno-omit-frame-pointer)
    if("undefined" IN_LIST Q27_SANITIZE)
        list(APPEND Q27_SANITIZE_FLAGS -fno-sanitize-recover=undefined)
    endif()
    add_compile_options(${Q27_SANITIZE_FLAGS})
    add_link_options(${Q27_SANITIZE_FLAGS})
endif()

# Warnings for our own targets.
function(q27_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(Q27_WARNINGS_AS_ERRORS)
        # GCC 12 reports std::optional members as maybe-uninitialized, and std::string copies as
        # overlapping (-Wrestrict), once inlining at -O2/-O3 gets deep: both are known false positives.
        # The unoptimised build still checks both strictly.
        target_compile_options(${target} PRIVATE -Werror
                               "$<$<NOT:$<CONFIG:Debug>>:-Wno-error=maybe-uninitialized;-Wno-error=restrict>")
    endif()
endfunction()
