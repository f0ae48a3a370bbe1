# Compiler cache, warnings and sanitizers shared by every target of the project.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    # time_macros: JUCE's modules use __DATE__/__TIME__, which would otherwise defeat the cache.
    set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} ${CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
endif()

set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# No fused multiply-adds unless written: where the target has them (ARM, say) the compiler would otherwise fuse
# products and sums by itself, and the DSP would give other bits than on x86-64, whose baseline has none.
add_compile_options(-ffp-contract=off)

# Our own targets get JUCE's recommended warnings plus a few of ours; a warning is fixed, not silenced.
add_library(plumora_warnings INTERFACE)
target_link_libraries(plumora_warnings INTERFACE juce::juce_recommended_warning_flags)

if(PLUMORA_SANITIZE STREQUAL "address")
    # JUCE 7.0.5's FLAC reader shifts negative values left (harmless on every target compiler):
    # that one check is left out so the renderer's FLAC tests can run.
    add_compile_options(-fsanitize=address,undefined -fno-sanitize=shift-base -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(PLUMORA_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT PLUMORA_SANITIZE STREQUAL "")
    message(FATAL_ERROR "PLUMORA_SANITIZE must be empty, address or thread")
endif()
if(NOT PLUMORA_SANITIZE STREQUAL "")
    # The sanitizers bring their own allocators; the tests' counting operator new must not replace them.
    add_compile_definitions(PLUMORA_SANITIZER_BUILD=1)
endif()

# Glob helper: one library per subsystem folder, its sources found by pattern so adding a file needs no list edit.
function(plumora_glob_sources out_var dir)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
    set(${out_var} ${found} PARENT_SCOPE)
endfunction()
