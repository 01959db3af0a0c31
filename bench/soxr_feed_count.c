/* Counts how the card feeds libsoxr: preloaded into kvillerbo, it wraps
   soxr_process and prints at exit how many calls brought input, how many of
   them fewer than 256 frames, the smallest and the mean. Build and use:
     cc -shared -fPIC -O2 -o /tmp/soxr_feed_count.so bench/soxr_feed_count.c -ldl
     SDL_AUDIODRIVER=dummy LD_PRELOAD=/tmp/soxr_feed_count.so kvillerbo --display none */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <stdio.h>

typedef const char* (*Process)(void*, const void*, size_t, size_t*, void*, size_t, size_t*);

static unsigned long calls, small, frames, smallest = (unsigned long)-1;

const char* soxr_process(void* soxr, const void* in, size_t in_frames, size_t* in_done, void* out,
                         size_t out_frames, size_t* out_done) {
  static Process real;
  if (real == NULL) real = (Process)dlsym(RTLD_NEXT, "soxr_process");
  if (in != NULL) {
    ++calls;
    frames += in_frames;
    if (in_frames < 256) ++small;
    if (in_frames < smallest) smallest = in_frames;
  }
  return real(soxr, in, in_frames, in_done, out, out_frames, out_done);
}

__attribute__((destructor)) static void Report(void) {
  fprintf(
      stderr,
      "soxr_process with input: %lu calls, %lu of fewer than 256 frames, the smallest %lu, mean %.0f\n",
      calls, small, calls > 0 ? smallest : 0, calls > 0 ? (double)frames / (double)calls : 0.0);
}
