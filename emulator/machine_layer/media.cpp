// Where the embedded media lie on the host: plain pointers into the blobs.
#include "machine/media.h"

extern "C" const uint8_t kv_picture_data[];
extern "C" const uint8_t kv_speech_data[];

FarBytes PictureData() { return FarBytes{kv_picture_data}; }
FarBytes SpeechChunk1() { return FarBytes{kv_speech_data}; }
FarBytes SpeechChunk2() { return FarBytes{kv_speech_data + SpeechChunkSize}; }
FarBytes SpeechChunk3() { return FarBytes{kv_speech_data + 2 * SpeechChunkSize}; }
FarBytes SpeechChunk4() { return FarBytes{kv_speech_data + 3 * SpeechChunkSize}; }
