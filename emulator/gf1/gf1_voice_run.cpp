// The run loops. Each frame does what the voice's per-frame path does: the
// same integer interpolation, then the same three float multiplies and two
// adds in the same order. The interpolation s0 * 512 + (s1 - s0) * f is
// taken as s0 * (512 - f) + s1 * f (equal in integers), one multiply-add of
// 16-bit pairs.
#include "emulator/gf1/gf1_voice_run.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Run-time selection needs an x86 CPU check; a WebAssembly build has
// neither that nor the AVX2 loop.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__EMSCRIPTEN__)
#define GF1_AVX2_PATH 1
#include <immintrin.h>
#endif

namespace gf1 {
namespace {

uint16_t Load16(const uint8_t* at) {
  uint16_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

#if defined(__SSE2__)
uint32_t Load32(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}
#endif

// One frame at relative position p, the k-th of the run.
template <bool kSixteenBit, bool kGains>
inline void Frame(const VoiceRun& run, uint32_t p, int k) {
  const uint32_t a = p >> 9;
  const auto f = static_cast<int32_t>(p & 511);
  int32_t s0;
  int32_t s1;
  if constexpr (kSixteenBit) {
    s0 = static_cast<int16_t>(Load16(run.samples + 2 * a));
    s1 = static_cast<int16_t>(Load16(run.samples + 2 * a + 2));
  } else {
    s0 = static_cast<int8_t>(run.samples[a]);
    s1 = static_cast<int8_t>(run.samples[a + 1]);
  }
  const float x = static_cast<float>(s0 * 512 + (s1 - s0) * f) * (kGains ? run.gains[k] : run.gain);
  run.left[k] += x * run.to_left;
  run.right[k] += x * run.to_right;
}

#if defined(__SSE2__)

// Four frames at a time: the sample pairs are loaded one by one, the rest
// is done four wide.
template <bool kSixteenBit, bool kGains>
void RunBaseline(const VoiceRun& run) {
  const auto step = static_cast<uint32_t>(run.step);
  uint32_t p = run.position;
  __m128i positions =
      _mm_add_epi32(_mm_set1_epi32(static_cast<int>(p)),
                    _mm_setr_epi32(0, static_cast<int>(step), static_cast<int>(2 * step),
                                   static_cast<int>(3 * step)));
  const __m128i step4 = _mm_set1_epi32(static_cast<int>(4 * step));
  const __m128i fraction_mask = _mm_set1_epi32(511);
  const __m128i one = _mm_set1_epi32(512);
  const __m128 gain = _mm_set1_ps(run.gain);
  const __m128 to_left = _mm_set1_ps(run.to_left);
  const __m128 to_right = _mm_set1_ps(run.to_right);
  int k = 0;
  for (; k + 4 <= run.frames; k += 4) {
    const uint32_t a0 = p >> 9;
    const uint32_t a1 = (p + step) >> 9;
    const uint32_t a2 = (p + 2 * step) >> 9;
    const uint32_t a3 = (p + 3 * step) >> 9;
    __m128i pairs;  // per frame, s0 in the low 16 bits and s1 in the high
    if constexpr (kSixteenBit) {
      const __m128i w0 = _mm_cvtsi32_si128(static_cast<int>(Load32(run.samples + 2 * a0)));
      const __m128i w1 = _mm_cvtsi32_si128(static_cast<int>(Load32(run.samples + 2 * a1)));
      const __m128i w2 = _mm_cvtsi32_si128(static_cast<int>(Load32(run.samples + 2 * a2)));
      const __m128i w3 = _mm_cvtsi32_si128(static_cast<int>(Load32(run.samples + 2 * a3)));
      pairs = _mm_unpacklo_epi64(_mm_unpacklo_epi32(w0, w1), _mm_unpacklo_epi32(w2, w3));
    } else {
      __m128i bytes = _mm_cvtsi32_si128(Load16(run.samples + a0));
      bytes = _mm_insert_epi16(bytes, Load16(run.samples + a1), 1);
      bytes = _mm_insert_epi16(bytes, Load16(run.samples + a2), 2);
      bytes = _mm_insert_epi16(bytes, Load16(run.samples + a3), 3);
      // Each byte to the top of a 16-bit lane, then down with its sign.
      pairs = _mm_srai_epi16(_mm_unpacklo_epi8(_mm_setzero_si128(), bytes), 8);
    }
    const __m128i f = _mm_and_si128(positions, fraction_mask);
    const __m128i weights = _mm_or_si128(_mm_slli_epi32(f, 16), _mm_sub_epi32(one, f));
    const __m128 sample = _mm_cvtepi32_ps(_mm_madd_epi16(pairs, weights));
    const __m128 x = _mm_mul_ps(sample, kGains ? _mm_loadu_ps(run.gains + k) : gain);
    _mm_storeu_ps(run.left + k, _mm_add_ps(_mm_loadu_ps(run.left + k), _mm_mul_ps(x, to_left)));
    _mm_storeu_ps(run.right + k, _mm_add_ps(_mm_loadu_ps(run.right + k), _mm_mul_ps(x, to_right)));
    positions = _mm_add_epi32(positions, step4);
    p += 4 * step;
  }
  for (; k < run.frames; ++k, p += step) Frame<kSixteenBit, kGains>(run, p, k);
}

#else

template <bool kSixteenBit, bool kGains>
void RunBaseline(const VoiceRun& run) {
  const auto step = static_cast<uint32_t>(run.step);
  uint32_t p = run.position;
  for (int k = 0; k < run.frames; ++k, p += step) Frame<kSixteenBit, kGains>(run, p, k);
}

#endif

void RenderBaseline(const VoiceRun& run) {
  if (run.sixteen_bit) {
    run.gains != nullptr ? RunBaseline<true, true>(run) : RunBaseline<true, false>(run);
  } else {
    run.gains != nullptr ? RunBaseline<false, true>(run) : RunBaseline<false, false>(run);
  }
}

#if defined(GF1_AVX2_PATH)

// Eight frames at a time. An 8-bit voice stepping less than two samples a
// frame reads its eight frames' samples from one 16-byte window with a byte
// shuffle; anything else gathers each frame's pair.
template <bool kSixteenBit, bool kGains, bool kWindow>
__attribute__((target("avx2"))) void RunAvx2(const VoiceRun& run) {
  const auto step = static_cast<uint32_t>(run.step);
  uint32_t p = run.position;
  __m256i positions =
      _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(p)),
                       _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(step)),
                                          _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
  const __m256i step8 = _mm256_set1_epi32(static_cast<int>(8 * step));
  const __m256i fraction_mask = _mm256_set1_epi32(511);
  const __m256i one = _mm256_set1_epi32(512);
  const __m256i next = _mm256_set1_epi32(1);
  // Byte 1 of each 32-bit lane takes s0, byte 3 s1; bytes 0 and 2 are zeroed.
  const __m256i zero_bytes = _mm256_set1_epi32(0x00800080);
  // The same for a gathered word: its bytes 0 and 1 (the shuffle counts
  // bytes within each 128-bit half).
  const __m256i pair_in_word = _mm256_setr_epi32(0x01800080, 0x05800480, 0x09800880, 0x0D800C80,
                                                 0x01800080, 0x05800480, 0x09800880, 0x0D800C80);
  const __m256 gain = _mm256_set1_ps(run.gain);
  const __m256 to_left = _mm256_set1_ps(run.to_left);
  const __m256 to_right = _mm256_set1_ps(run.to_right);
  int k = 0;
  for (; k + 8 <= run.frames; k += 8) {
    const __m256i addresses = _mm256_srli_epi32(positions, 9);
    __m256i pairs;
    if constexpr (kWindow) {
      const uint32_t lowest = run.step >= 0 ? p : p + 7 * step;
      const uint32_t base = lowest >> 9;
      __m128i window;
      std::memcpy(&window, run.samples + base, sizeof window);
      const __m256i d = _mm256_sub_epi32(addresses, _mm256_set1_epi32(static_cast<int>(base)));
      const __m256i control =
          _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(d, 8),
                                          _mm256_slli_epi32(_mm256_add_epi32(d, next), 24)),
                          zero_bytes);
      pairs =
          _mm256_srai_epi16(_mm256_shuffle_epi8(_mm256_broadcastsi128_si256(window), control), 8);
    } else if constexpr (kSixteenBit) {
      pairs = _mm256_i32gather_epi32(reinterpret_cast<const int*>(run.samples),
                                     _mm256_slli_epi32(addresses, 1), 1);
    } else {
      const __m256i words =
          _mm256_i32gather_epi32(reinterpret_cast<const int*>(run.samples), addresses, 1);
      pairs = _mm256_srai_epi16(_mm256_shuffle_epi8(words, pair_in_word), 8);
    }
    const __m256i f = _mm256_and_si256(positions, fraction_mask);
    const __m256i weights = _mm256_or_si256(_mm256_slli_epi32(f, 16), _mm256_sub_epi32(one, f));
    const __m256 sample = _mm256_cvtepi32_ps(_mm256_madd_epi16(pairs, weights));
    const __m256 x = _mm256_mul_ps(sample, kGains ? _mm256_loadu_ps(run.gains + k) : gain);
    _mm256_storeu_ps(run.left + k,
                     _mm256_add_ps(_mm256_loadu_ps(run.left + k), _mm256_mul_ps(x, to_left)));
    _mm256_storeu_ps(run.right + k,
                     _mm256_add_ps(_mm256_loadu_ps(run.right + k), _mm256_mul_ps(x, to_right)));
    positions = _mm256_add_epi32(positions, step8);
    p += 8 * step;
  }
  for (; k < run.frames; ++k, p += step) Frame<kSixteenBit, kGains>(run, p, k);
}

void RenderAvx2(const VoiceRun& run) {
  // Eight frames span at most 14 samples past the lowest when |step| < 2.
  const bool window = !run.sixteen_bit && run.step > -1024 && run.step < 1024;
  if (run.sixteen_bit) {
    run.gains != nullptr ? RunAvx2<true, true, false>(run) : RunAvx2<true, false, false>(run);
  } else if (window) {
    run.gains != nullptr ? RunAvx2<false, true, true>(run) : RunAvx2<false, false, true>(run);
  } else {
    run.gains != nullptr ? RunAvx2<false, true, false>(run) : RunAvx2<false, false, false>(run);
  }
}

bool CpuHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}

#endif

SynthesisPath BestPath() {
#if defined(GF1_AVX2_PATH)
  if (CpuHasAvx2()) return SynthesisPath::kAvx2;
#endif
  return SynthesisPath::kBaseline;
}

SynthesisPath g_path = BestPath();

}  // namespace

void RenderVoiceRun(const VoiceRun& run) {
#if defined(GF1_AVX2_PATH)
  if (g_path == SynthesisPath::kAvx2) {
    RenderAvx2(run);
    return;
  }
#endif
  RenderBaseline(run);
}

bool SynthesisPathAvailable(SynthesisPath path) {
  if (path == SynthesisPath::kBaseline) return true;
#if defined(GF1_AVX2_PATH)
  return CpuHasAvx2();
#else
  return false;
#endif
}

void SelectSynthesisPath(SynthesisPath path) {
  if (SynthesisPathAvailable(path)) g_path = path;
}

SynthesisPath SelectedSynthesisPath() { return g_path; }

}  // namespace gf1
