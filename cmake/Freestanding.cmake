# How the program's shared sources are compiled for the 16-bit DOS program:
# Debian's g++ in real mode (-m16) for the 386, freestanding, without
# exceptions, RTTI or the standard library. Custom commands call the
# compiler directly, so host flags (sanitizers and the like) never reach
# these objects. The top-level build compiles show/, console/, gus/, env/
# and exercise/ this way as the check that they stay freestanding;
# platform/dos links them. machine/machine.h finds the DOS machine layer's
# machine_access.h in platform/dos/include.
set(KV_FREESTANDING_FLAGS
    -std=c++20 -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie
    -nostdlib -nostdinc++ -Os -fno-asynchronous-unwind-tables -fno-unwind-tables
    -fno-stack-protector -fcf-protection=none -fno-threadsafe-statics -fno-use-cxa-atexit
    -mpreferred-stack-boundary=2 -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror
    -I${PROJECT_SOURCE_DIR} -I${PROJECT_SOURCE_DIR}/platform/dos/include)

# Whether the C++ compiler makes such code at all: a probe compiled with
# these flags must give a 32-bit ELF object for the i386 (EM_386), which
# is what -m16 writes. Another architecture's g++ refuses -m16, or makes
# its own machine's code; then KV_FREESTANDING_X86 is off and the build
# leaves the DOS program and this check out.
if(NOT DEFINED KV_FREESTANDING_X86)
  set(probe ${CMAKE_BINARY_DIR}/CMakeFiles/kv_freestanding_probe.cpp)
  file(WRITE ${probe} "int KvProbe(int a) { return a + 1; }\n")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${KV_FREESTANDING_FLAGS} -c ${probe} -o ${probe}.o
                  RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  set(x86 OFF)
  if(probe_result EQUAL 0 AND EXISTS ${probe}.o)
    # e_ident's class (byte 4: 1, 32-bit) and e_machine (bytes 18-19: 3, little-endian).
    file(READ ${probe}.o elf_header LIMIT 20 HEX)
    if(elf_header MATCHES "^7f454c4601" AND elf_header MATCHES "0300$")
      set(x86 ON)
    endif()
  endif()
  set(KV_FREESTANDING_X86 ${x86} CACHE INTERNAL "The C++ compiler makes 16-bit x86 code (-m16)")
  message(STATUS "The C++ compiler makes 16-bit x86 code for the DOS program: ${x86}")
endif()

# Compiles each source with the flags (KV_FREESTANDING_FLAGS when none are
# given after FLAGS) into objects under freestanding/ of the current build
# folder; the object paths go to out_var. Usage:
#   kv_freestanding_objects(out_var SOURCES a.cpp b.cpp [FLAGS ...] [DEPENDS ...])
function(kv_freestanding_objects out_var)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;FLAGS;DEPENDS")
  if(NOT arg_FLAGS)
    set(arg_FLAGS ${KV_FREESTANDING_FLAGS})
  endif()
  set(objects "")
  foreach(source IN LISTS arg_SOURCES)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${source})
    set(object ${CMAKE_CURRENT_BINARY_DIR}/freestanding/${rel}.o)
    get_filename_component(dir ${object} DIRECTORY)
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${CMAKE_CXX_COMPILER} ${arg_FLAGS} -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source} ${arg_DEPENDS}
      DEPFILE ${object}.d
      COMMENT "Freestanding compile ${rel}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()
