// Where the media lie at run time: each blob starts on a paragraph whose
// number the linker script gives as kv_*_paragraph, counted like the
// program's own segment (kv_program_paragraph) from the load segment.
#include <stdint.h>

#include "machine/media.h"
#include "platform/dos/far_memory.h"

extern "C" const char kv_program_paragraph[];
extern "C" const char kv_picture_paragraph[];
extern "C" const char kv_speech1_paragraph[];
extern "C" const char kv_speech2_paragraph[];
extern "C" const char kv_speech3_paragraph[];
extern "C" const char kv_speech4_paragraph[];

namespace {

uint16_t Number(const char* symbol) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(symbol));
}

// A symbol's value (not its contents) is the paragraph number.
FarBytes At(const char* paragraph) {
  const uint16_t loadSegment =
      static_cast<uint16_t>(ProgramSegment() - Number(kv_program_paragraph));
  return FarBytes{static_cast<uint16_t>(loadSegment + Number(paragraph))};
}

}  // namespace

FarBytes PictureData() { return At(kv_picture_paragraph); }
FarBytes SpeechChunk1() { return At(kv_speech1_paragraph); }
FarBytes SpeechChunk2() { return At(kv_speech2_paragraph); }
FarBytes SpeechChunk3() { return At(kv_speech3_paragraph); }
FarBytes SpeechChunk4() { return At(kv_speech4_paragraph); }
