# Sanitizer and fuzzing builds (clang). Both are off by default, and then
# nothing here changes a flag.
#
# PANE_SANITIZE: AddressSanitizer and UndefinedBehaviorSanitizer on every
# target of this project, compile and link. Undefined behaviour stops the
# program at once rather than printing and going on, so a finding fails the
# test that met it.
#
# PANE_BUILD_FUZZ: one libFuzzer executable per target in tests/fuzz/. The
# code a fuzzer exercises gets coverage instrumentation through
# pane_fuzz_instrument(); only the fuzz executables link libFuzzer itself.

if(PANE_SANITIZE)
  set(pane_sanitize_flags -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
  add_compile_options(${pane_sanitize_flags})
  add_link_options(${pane_sanitize_flags})
endif()

if(PANE_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PANE_BUILD_FUZZ needs clang (libFuzzer); configure with CXX=clang++ CC=clang")
  endif()
endif()

# Coverage instrumentation for libFuzzer on `target`, without linking it.
function(pane_fuzz_instrument target)
  if(PANE_BUILD_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()
