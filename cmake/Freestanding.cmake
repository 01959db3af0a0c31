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
