// CARDMEAS's sequence. Every sound is a burst: set up on a stopped voice at
// volume 0, started on a tick, silenced on a later one, with silence
// before the next. Each burst's line says what it plays and on which ticks,
// so a recording can be searched for it; each part is announced first.
#include "console/console.h"
#include "machine/machine.h"
#include "measure/measure.h"

namespace {

const uint16_t BurstGapTicks = 3;  // 0.16 s of silence after a burst
const uint16_t PartGapTicks = 9;   // 0.49 s after a part's last burst
const Volume12 FullVolume = 4095;
// The left of the two middle positions (16 positions have no centre):
// 0.58 dB left of it by the card's documented pan law.
const uint8_t NearCentrePan = 7;
const uint8_t LeftPan = 0;
// Frequency Control values: bits 15..1 are the step in 1/512 samples a frame.
const uint16_t ToneFc = 596;   // the sine at 702 Hz at 16 voices
const uint16_t CountFc = 584;  // 786 Hz at 14 voices
const uint16_t SumFc = 148;    // 174 Hz at 16 voices: voices started apart stay in phase
const uint16_t SlowFc = 2;     // 1/512 of a sample a frame
const uint16_t OneSampleFc = 1024;
const uint8_t MeasureVoices = 16;  // the count the driver's detection leaves
const uint8_t SweepVoices = 14;    // 44,100 frames a second
// The ramps' range on the 12-bit scale (bound registers hold multiples of 16).
const Volume12 RampLow = 1536;
const Volume12 RampHigh = 4080;

uint16_t NextTick = 0;
uint16_t BurstAt = 0;
uint8_t PartCount = 0;

void At(uint16_t tick) { WaitForTick(static_cast<uint16_t>(BurstAt + tick)); }

void Announce(const char* name, const char* what) {
  ++PartCount;
  ResultBegin("part");
  ResultField("n", PartCount);
  ResultTextField("name", name);
  ResultField("at", NextTick);
  ResultTextField("plays", what);
  ResultEnd();
}

// Opens a burst's line: its part, first tick and length; the next burst
// starts a gap after it.
void Burst(const char* part, uint16_t ticks, uint16_t gap = BurstGapTicks) {
  BurstAt = NextTick;
  NextTick = static_cast<uint16_t>(BurstAt + ticks + gap);
  ResultBegin("burst");
  ResultTextField("part", part);
  ResultField("at", BurstAt);
  ResultField("ticks", ticks);
}

void EndPart() { NextTick = static_cast<uint16_t>(NextTick - BurstGapTicks + PartGapTicks); }

void SetFc(VoiceNumber voice, uint16_t fc) { GusWriteVoiceWord(voice, GusRegFrequencyControl, fc); }

// A voice set up where it stands still, its volume 0 until it starts (a
// stopped voice sounds the sample it stands on at its volume).
void Prepare(VoiceNumber voice, CardAddress table, uint16_t samples, uint16_t fc, uint8_t pan) {
  GusSetVolume(voice, 0);
  const CardAddress start = VoiceAddress(table);
  GusSetVoiceAddresses(voice, start, start, start + samples);
  GusSetPan(voice, pan);
  GusSetVoiceMode(voice, GusVoice16Bit | GusVoiceLoop);
  SetFc(voice, fc);
}

void Start(VoiceNumber voice, Volume12 volume) {
  At(0);
  GusSetVolume(voice, volume);
  GusStartVoice(voice);
}

void Silence(VoiceNumber voice) {
  GusStopRamp(voice);
  GusSetVolume(voice, 0);
  GusStopVoice(voice);
}

// A sine (at half of full scale unless given) on voice 0 for the burst's
// ticks.
void SineBurst(uint16_t ticks, uint16_t fc, uint8_t pan, Volume12 volume = FullVolume,
               CardAddress table = SineAddress) {
  ResultField("fc", fc);
  ResultField("period", SinePeriod);
  ResultField("pan", pan);
  ResultField("volume", volume);
  ResultEnd();
  Prepare(0, table, SinePeriod, fc, pan);
  Start(0, volume);
  At(ticks);
  Silence(0);
}

// Active Voices written alone, as GusReset writes it: the frame rate
// changes, every voice carries on.
void WriteActiveVoices(uint8_t count) {
  OutByte(static_cast<uint16_t>(GusBase + 0x103), GusRegActiveVoices);
  OutByte(static_cast<uint16_t>(GusBase + 0x105),
          static_cast<uint8_t>(static_cast<uint8_t>(count - 1) | 0xC0));
}

// Bursts whose lengths in ticks make a pattern found nowhere else in the
// sequence: the recording's search finds the sequence's start by it.
void Marker() {
  static const uint8_t Pattern[] = {6, 3, 9};
  Announce("marker", "bursts_of_6_3_9_ticks");
  for (uint8_t i = 0; i < sizeof Pattern; ++i) {
    Burst("marker", Pattern[i]);
    SineBurst(Pattern[i], ToneFc, NearCentrePan);
  }
  EndPart();
}

void PanPositions() {
  Announce("pan", "each_pan_position_at_full_volume");
  for (uint8_t pan = 0; pan < 16; ++pan) {
    Burst("pan", 7);
    SineBurst(7, ToneFc, pan);
  }
  EndPart();
}

// 256 steps (6 dB) at a time from full volume down to 48 dB below it: the
// full-scale sine, each step long enough to stand well out of a
// recording's noise.
void VolumeCurve() {
  const uint16_t ticks = 16;
  Announce("volume", "volume_steps_across_the_12-bit_scale");
  for (uint16_t k = 0; k <= 8; ++k) {
    Burst("volume", ticks);
    SineBurst(ticks, ToneFc, NearCentrePan, static_cast<Volume12>(FullVolume - 256 * k),
              FullSineAddress);
  }
  EndPart();
}

// A ramp down from RampHigh to RampLow at increment / 8^scale steps a
// frame, over long enough ticks for it to end (at most 40).
void Ramps() {
  struct Rate {
    uint8_t scale, increment, ticks;
  };
  static const Rate Rates[] = {{0, 1, 5},  {0, 3, 4},  {1, 3, 7},  {1, 24, 4},
                               {2, 3, 29}, {2, 24, 7}, {3, 8, 40}, {3, 63, 13}};
  Announce("ramp", "a_ramp_down_at_each_rate_divisor");
  for (const Rate& rate : Rates) {
    Burst("ramp", rate.ticks);
    ResultField("fc", ToneFc);
    ResultField("period", SinePeriod);
    ResultField("scale", rate.scale);
    ResultField("increment", rate.increment);
    ResultField("high", RampHigh);
    ResultField("low", RampLow);
    ResultEnd();
    Prepare(0, SineAddress, SinePeriod, ToneFc, NearCentrePan);
    GusSetRampRange(0, RampLow, RampHigh);
    GusSetRampRate(0, rate.scale, rate.increment);
    GusSetRampMode(0, GusRampDecreasing);
    Start(0, RampHigh);
    GusStartRamp(0);
    At(rate.ticks);
    Silence(0);
  }
  EndPart();
}

// The same Frequency Control at each count: the pitch follows the frame
// rate. 14 to 32, then 1 to 13, which some cards clamp to 14.
void VoiceCounts() {
  Announce("voices", "a_tone_at_each_active_voice_count");
  for (uint8_t i = 0; i < 32; ++i) {
    const uint8_t count = static_cast<uint8_t>(i < 19 ? 14 + i : i - 18);
    GusReset(count);
    Burst("voices", 5);
    ResultField("voices", count);
    SineBurst(5, CountFc, NearCentrePan);
  }
  GusReset(MeasureVoices);
  EndPart();
}

// Two samples looped at 1/512 of a sample a frame: the line the card draws
// between them shows how finely it interpolates.
void Interpolation() {
  const uint16_t ticks = 20;
  Announce("slow", "a_very_slow_voice");
  Burst("slow", ticks);
  ResultField("fc", SlowFc);
  ResultField("period", 2);
  ResultField("peak", static_cast<uint16_t>(SinePeak));
  ResultEnd();
  Prepare(0, SlowAddress, 2, SlowFc, NearCentrePan);
  Start(0, FullVolume);
  At(ticks);
  Silence(0);
  EndPart();
}

// A constant level started, the voice stopped while its volume stays up,
// then the volume taken to 0: a card that keeps sounding a stopped voice
// steps at the volume's change, one that silences it at the stop.
void HeldVoice() {
  const uint16_t stopTick = 6;
  const uint16_t volumeTick = 12;
  const uint16_t ticks = 16;
  Announce("held", "a_voice_stopped_with_its_volume_up");
  Burst("held", ticks);
  ResultField("stop", stopTick);
  ResultField("zero", volumeTick);
  ResultField("level", static_cast<uint16_t>(SinePeak));
  ResultEnd();
  Prepare(0, LevelAddress, SinePeriod, ToneFc, NearCentrePan);
  Start(0, FullVolume);
  At(stopTick);
  GusStopVoice(0);
  At(volumeTick);
  GusSetVolume(0, 0);
  At(ticks);
  Silence(0);
  EndPart();
}

// A tone at 14 voices, 32 from its sixth tick, 14 again from its twelfth.
void RateChange() {
  const uint16_t firstChange = 6;
  const uint16_t secondChange = 12;
  const uint16_t ticks = 18;
  Announce("change", "the_voice_count_changed_under_a_tone");
  GusReset(SweepVoices);
  Burst("change", ticks);
  ResultField("fc", CountFc);
  ResultField("period", SinePeriod);
  ResultField("first", firstChange);
  ResultField("second", secondChange);
  ResultField("from", SweepVoices);
  ResultField("to", 32);
  ResultEnd();
  Prepare(0, SineAddress, SinePeriod, CountFc, NearCentrePan);
  Start(0, FullVolume);
  At(firstChange);
  WriteActiveVoices(32);
  At(secondChange);
  WriteActiveVoices(SweepVoices);
  At(ticks);
  Silence(0);
  GusReset(MeasureVoices);
  EndPart();
}

// Each sweep table one sample a frame at 44,100 frames a second: the digital
// mix holds each tone at the same level, so the recording shows the line
// out's response.
void Sweep() {
  Announce("sweep", "tones_from_100_Hz_to_18_kHz");
  GusReset(SweepVoices);
  for (uint8_t k = 0; k < SweepTones; ++k) {
    Burst("sweep", 6);
    ResultField("voices", SweepVoices);
    ResultField("periods", SweepPeriods[k]);
    ResultField("samples", SweepSamples[k]);
    ResultEnd();
    Prepare(0, SweepAddress(k), SweepSamples[k], OneSampleFc, NearCentrePan);
    Start(0, FullVolume);
    At(6);
    Silence(0);
  }
  GusReset(MeasureVoices);
  EndPart();
}

// What the first bytes above the card's memory read (nothing is above a
// 1024 KiB card), and whether a write there is kept.
void MemoryAbove() {
  Announce("memory", "what_memory_above_the_card_reads");
  ResultBegin("memory");
  ResultField("kb", GusMemoryKb);
  if (GusMemoryKb >= 1024) {
    ResultTextField("above", "none");
  } else {
    const CardAddress top = static_cast<CardAddress>(GusMemoryKb) * 1024;
    ResultHexField("read0", GusPeek(top));
    ResultHexField("read1", GusPeek(top + 1));
    GusPoke16(top, 0x5AA5);
    ResultHexField("after_write", GusPeek16(top));
    ResultHexField("bottom", GusPeek16(0));
  }
  ResultEnd();
}

// 1, 2, 4 and 8 voices at full volume on the left, started together on the
// sine's zero: their sum shows where the output clips. Last, as a card
// that lowers its gain once it clips keeps it lowered.
void Headroom() {
  static const uint8_t Counts[] = {1, 2, 4, 8};
  Announce("headroom", "1_2_4_and_8_voices_at_full_volume");
  for (uint8_t count : Counts) {
    Burst("headroom", 8);
    ResultField("count", count);
    ResultField("fc", SumFc);
    ResultField("period", SinePeriod);
    ResultField("peak", static_cast<uint16_t>(SumSinePeak));
    ResultField("pan", LeftPan);
    ResultEnd();
    for (VoiceNumber v = 0; v < count; ++v) {
      Prepare(v, SumSineAddress, SinePeriod, SumFc, LeftPan);
      GusSetVolume(v, FullVolume);  // standing on the sine's 0: silent
    }
    At(0);
    for (VoiceNumber v = 0; v < count; ++v) GusStartVoice(v);
    At(8);
    for (VoiceNumber v = 0; v < count; ++v) Silence(v);
  }
  EndPart();
}

}  // namespace

void RunSequence() {
  NextTick = PartGapTicks;
  Marker();
  PanPositions();
  VolumeCurve();
  Ramps();
  VoiceCounts();
  Interpolation();
  HeldVoice();
  RateChange();
  Sweep();
  MemoryAbove();
  Headroom();
  WaitForTick(NextTick);
  GusReset(0);
  ResultBegin("end");
  ResultField("tick", NextTick);
  ResultEnd();
}
