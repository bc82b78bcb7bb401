# Fails when a source file includes a header from a layer above its own, or from a sibling folder of its
# own layer. Run as a test: cmake -DSOURCE_ROOT=<tree> -P CheckLayers.cmake
#
# The layers, lowest first. A folder may include its own headers and those of any folder in a lower
# layer; folders of one layer stay independent of each other. A new folder gets its place here.
set(layers
    "platform/rt"
    "platform/au"
    "Q27AU/engine/realtime"
    "platform"
    "Q27AU/engine"
    "Q27AU/model"
    "Q27AU/patterns Q27AU/tape Q27AU/editor Q27AU/manual"
    "Q27AU/face"
    "Q27AU/patterns/views Q27AU/tape/views Q27AU/editor/views Q27AU/manual/views"
    "Q27AU/device"
    "host"
    "host/face plugin/lv2 plugin/lv2/ttl")

if(NOT SOURCE_ROOT)
    message(FATAL_ERROR "SOURCE_ROOT is not set")
endif()

set(rank 0)
foreach(layer IN LISTS layers)
    separate_arguments(folders UNIX_COMMAND "${layer}")
    foreach(folder IN LISTS folders)
        set(rank_of_${folder} ${rank})
    endforeach()
    math(EXPR rank "${rank} + 1")
endforeach()

set(faults "")
file(GLOB_RECURSE sources RELATIVE ${SOURCE_ROOT} ${SOURCE_ROOT}/Q27AU/*.h ${SOURCE_ROOT}/Q27AU/*.cpp
     ${SOURCE_ROOT}/platform/*.h ${SOURCE_ROOT}/platform/*.cpp ${SOURCE_ROOT}/host/*.h ${SOURCE_ROOT}/host/*.cpp
     ${SOURCE_ROOT}/plugin/*.h ${SOURCE_ROOT}/plugin/*.cpp)
foreach(source IN LISTS sources)
    get_filename_component(from ${source} DIRECTORY)
    if(NOT DEFINED rank_of_${from})
        list(APPEND faults "${source}: its folder ${from} has no layer")
        continue()
    endif()
    file(STRINGS ${SOURCE_ROOT}/${source} includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" header "${line}")
        get_filename_component(to ${header} DIRECTORY)
        if(to STREQUAL from OR NOT DEFINED rank_of_${to})
            continue() # its own folder, or outside the layered tree (a generated or third-party header)
        endif()
        if(NOT rank_of_${to} LESS rank_of_${from})
            list(APPEND faults "${source}: includes ${header}, which is not in a layer below ${from}")
        endif()
    endforeach()
endforeach()

list(LENGTH sources count)
if(faults)
    foreach(fault IN LISTS faults)
        message(NOTICE "${fault}")
    endforeach()
    list(LENGTH faults faultCount)
    message(FATAL_ERROR "${faultCount} includes cross the layers the wrong way")
endif()
message(STATUS "${count} files, every include in a lower layer or its own folder")
