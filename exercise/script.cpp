// GUSEXER's script: each segment sets a voice up while it is stopped,
// starts it on a tick, acts on later ticks and silences it; a gap of about
// a second follows. Each segment's line says what it plays, so the sound
// can be checked against it; readings follow on lines of their own.
#include "exercise/exercise.h"
#include "gus/dram_access.h"
#include "machine/machine.h"

namespace {

const uint16_t GapTicks = 18;  // 0.99 s of silence between segments
const uint16_t ToneTicks = 10;
const uint16_t PassTicks = 16;  // a one-shot pass (0.73 s at 22,050) and its end
const Volume12 FullVolume = 4095;
// The left of the two middle positions (16 positions have no centre):
// 0.58 dB left of it by the card's documented pan law.
const uint8_t NearCentrePan = 7;
const uint16_t MidHz = 22050;
// Where a segment that pauses (a ramp, a voice) stops and starts again.
const uint16_t PauseTick = 4;
const uint16_t ResumeTick = 8;
// The ramps' range, on the 12-bit volume scale: multiples of 16, which the
// ramp bound registers hold exactly; 2,544 steps of 0.0235 dB.
const Volume12 RampLow = 1536;
const Volume12 RampHigh = 4080;

uint16_t NextStart = GapTicks;
uint16_t SegmentAt = 0;
uint8_t SegmentCount = 0;

struct Reading {
  uint16_t tick;
  CardAddress position;
};
Reading Readings[8];
uint8_t ReadingCount = 0;

// Opens the segment's line: its number, kind, voice, first tick and length.
// The next segment starts a gap after this one ends.
void Segment(const char* kind, VoiceNumber voice, uint16_t ticks) {
  SegmentAt = NextStart;
  NextStart = static_cast<uint16_t>(SegmentAt + ticks + GapTicks);
  ++SegmentCount;
  ReadingCount = 0;
  ResultBegin("seg");
  ResultField("n", SegmentCount);
  ResultTextField("kind", kind);
  ResultField("voice", voice);
  ResultField("at", SegmentAt);
  ResultField("ticks", ticks);
}

void At(uint16_t tick) { WaitForTick(static_cast<uint16_t>(SegmentAt + tick)); }

void ReadPosition(VoiceNumber voice, uint16_t tick) {
  At(tick);
  Readings[ReadingCount++] = Reading{tick, GusVoicePosition(voice)};
}

void WriteReadings() {
  for (uint8_t i = 0; i < ReadingCount; ++i) {
    ResultBegin("pos");
    ResultField("n", SegmentCount);
    ResultField("tick", Readings[i].tick);
    ResultHexField("address", Readings[i].position);
    ResultEnd();
  }
}

// A voice's control bytes as the card holds them: the driver has no read
// of its own for them, so this reads registers 0x80 and 0x8D directly.
uint8_t ReadVoiceByte(VoiceNumber voice, uint8_t reg) {
  GusSelectVoice(voice);
  OutByte(static_cast<uint16_t>(GusBase + 0x103), static_cast<uint8_t>(reg + GusRegRead));
  return InByte(static_cast<uint16_t>(GusBase + 0x105));
}

void WriteControls(VoiceNumber voice) {
  ResultBegin("ctl");
  ResultField("n", SegmentCount);
  ResultHexField("voice", ReadVoiceByte(voice, GusRegVoiceControl));
  ResultHexField("ramp", ReadVoiceByte(voice, GusRegVolumeControl));
  ResultEnd();
}

// The volume the prepared voice starts at.
Volume12 StartVolume = 0;

// Everything a voice needs before it starts, set while it stands still. A
// stopped voice sounds the sample where it stands at its volume, so the
// volume stays 0 (as the reset and the last segment's silence left it)
// until the voice starts.
void Prepare(VoiceNumber voice, CardAddress current, CardAddress loopStart, CardAddress loopEnd,
             uint8_t mode, uint16_t hz, Volume12 volume, uint8_t pan) {
  GusSetVolume(voice, 0);
  GusSetVoiceAddresses(voice, current, loopStart, loopEnd);
  GusSetPan(voice, pan);
  GusSetVoiceMode(voice, mode);
  GusSetFrequency(voice, hz);
  StartVolume = volume;
}

// On the segment's first tick: the volume up, and the voice going.
void StartVoice(VoiceNumber voice) {
  At(0);
  GusSetVolume(voice, StartVolume);
  GusStartVoice(voice);
}

// A stopped voice still sounds the sample where it stands, at its volume:
// the ramp stops (so it cannot move the volume again), the volume goes to 0,
// then the voice stops, adding nothing from then on.
void Silence(VoiceNumber voice) {
  GusStopRamp(voice);
  GusSetVolume(voice, 0);
  GusStopVoice(voice);
}

// The 8-bit triangle looping at hz on the voice, set up, not started.
void PrepareTriangle(VoiceNumber voice, uint16_t hz, Volume12 volume, uint8_t pan) {
  Prepare(voice, Cycle8Address, Cycle8Address, Cycle8Address + CycleSamples, GusVoiceLoop, hz,
          volume, pan);
}

// A looping triangle: 8-bit in bank 0, or 16-bit in the bank given.
void Tone(VoiceNumber voice, uint8_t bits, CardAddress bank, uint16_t hz) {
  CardAddress start = Cycle8Address;
  uint8_t mode = GusVoiceLoop;
  if (bits == 16) {
    start = WordSampleAddress(bank * BankBytes + Cycle16BankOffset);
    mode |= GusVoice16Bit;
  }
  const CardAddress end = start + CycleSamples;
  Segment("tone", voice, ToneTicks);
  ResultField("bits", bits);
  ResultField("hz", hz);
  ResultField("period", CycleSamples);
  ResultField("volume", FullVolume);
  ResultField("pan", NearCentrePan);
  ResultHexField("start", start);
  ResultHexField("end", end);
  ResultEnd();
  Prepare(voice, start, start, end, mode, hz, FullVolume, NearCentrePan);
  StartVoice(voice);
  ReadPosition(voice, ToneTicks / 2);
  At(ToneTicks);
  Silence(voice);
  WriteReadings();
}

// The rising line looped forth and back: a triangle of twice its length.
void BidirectionalLoop(VoiceNumber voice, uint16_t hz) {
  Segment("bidi", voice, ToneTicks);
  ResultField("hz", hz);
  ResultField("period", 2 * CycleSamples);
  ResultEnd();
  Prepare(voice, Slope8Address, Slope8Address, Slope8Address + CycleSamples,
          GusVoiceLoop | GusVoiceBidirectional, hz, FullVolume, NearCentrePan);
  StartVoice(voice);
  At(ToneTicks);
  Silence(voice);
}

// The stretch played once, forwards (louder towards its end) or from its
// end backwards (fading); the position read on the way and after the end.
void OnePass(VoiceNumber voice, bool forwards) {
  const CardAddress start = Stretch8Address;
  const CardAddress end = Stretch8Address + StretchSamples;
  Segment(forwards ? "forward" : "reverse", voice, PassTicks);
  ResultField("hz", MidHz);
  ResultField("samples", StretchSamples);
  ResultHexField("start", start);
  ResultHexField("end", end);
  ResultEnd();
  Prepare(voice, forwards ? start : end, start, end, forwards ? 0 : GusVoiceDecreasing, MidHz,
          FullVolume, NearCentrePan);
  StartVoice(voice);
  for (uint16_t tick = 2; tick <= 10; tick = static_cast<uint16_t>(tick + 2))
    ReadPosition(voice, tick);
  ReadPosition(voice, PassTicks - 1);
  WriteControls(voice);
  At(PassTicks);
  Silence(voice);
  WriteReadings();
}

void Pan(VoiceNumber voice, uint8_t pan) {
  const uint16_t ticks = 8;
  Segment("pan", voice, ticks);
  ResultField("hz", MidHz);
  ResultField("pan", pan);
  ResultEnd();
  PrepareTriangle(voice, MidHz, FullVolume, pan);
  StartVoice(voice);
  At(ticks);
  Silence(voice);
}

// The volume stepped down over the whole 12-bit range while the voice
// plays: 256 steps (6 dB) at a time from 4095 to 255, then 0, silence.
void VolumeSteps(VoiceNumber voice) {
  const uint16_t every = 2;
  const uint16_t count = 17;
  const Volume12 step = 256;
  Segment("volume", voice, every * count);
  ResultField("hz", MidHz);
  ResultField("first", FullVolume);
  ResultField("step", step);
  ResultField("every", every);
  ResultField("count", count);
  ResultEnd();
  PrepareTriangle(voice, MidHz, FullVolume, NearCentrePan);
  StartVoice(voice);
  for (uint16_t k = 1; k < count; ++k) {
    At(static_cast<uint16_t>(k * every));
    GusSetVolume(voice, k + 1 < count ? static_cast<Volume12>(FullVolume - k * step) : 0);
  }
  At(every * count);
  Silence(voice);
}

// A volume ramp over the triangle: up from RampLow or down from RampHigh,
// once, looping or forth and back, at rate increment / 8^scale volume
// steps per frame. One that pauses is stopped at PauseTick and started
// again at ResumeTick.
void Ramp(const char* kind, VoiceNumber voice, uint16_t ticks, uint8_t scale, uint8_t increment,
          uint8_t mode, bool pauses = false) {
  Segment(kind, voice, ticks);
  ResultField("hz", MidHz);
  ResultField("scale", scale);
  ResultField("increment", increment);
  ResultField("low", RampLow);
  ResultField("high", RampHigh);
  ResultHexField("mode", mode);
  if (pauses) {
    ResultField("stop", PauseTick);
    ResultField("restart", ResumeTick);
  }
  ResultEnd();
  PrepareTriangle(voice, MidHz, (mode & GusRampDecreasing) != 0 ? RampHigh : RampLow,
                  NearCentrePan);
  GusSetRampRange(voice, RampLow, RampHigh);
  GusSetRampRate(voice, scale, increment);
  GusSetRampMode(voice, mode);
  StartVoice(voice);
  GusStartRamp(voice);
  if (pauses) {
    At(PauseTick);
    GusStopRamp(voice);
    At(ResumeTick);
    GusStartRamp(voice);
  }
  At(ticks);
  Silence(voice);
}

// The stretch forwards, the voice stopped at PauseTick and started again at
// ResumeTick where it stood; the position read while it stands and after.
// Its volume stays up while it stands, so the card holds the sample there.
void StopAndStart(VoiceNumber voice) {
  const uint16_t ticks = 12;
  Segment("stopstart", voice, ticks);
  ResultField("hz", MidHz);
  ResultField("stop", PauseTick);
  ResultField("restart", ResumeTick);
  ResultField("samples", StretchSamples);
  ResultHexField("start", Stretch8Address);
  ResultEnd();
  Prepare(voice, Stretch8Address, Stretch8Address, Stretch8Address + StretchSamples, 0, MidHz,
          FullVolume, NearCentrePan);
  StartVoice(voice);
  At(PauseTick);
  GusStopVoice(voice);
  ReadPosition(voice, PauseTick + 1);
  ReadPosition(voice, ResumeTick - 1);
  At(ResumeTick);
  GusStartVoice(voice);
  ReadPosition(voice, ticks - 1);
  At(ticks);
  Silence(voice);
  WriteReadings();
}

// What Active Voices reads with the chip held in reset, after GusReset(0)
// set 32 voices: the count a reset itself sets. GusReset(0) then takes the
// card back to where it was.
void WriteCountInReset() {
  OutByte(static_cast<uint16_t>(GusBase + 0x103), GusRegReset);
  OutByte(static_cast<uint16_t>(GusBase + 0x105), 0x00);
  OutByte(static_cast<uint16_t>(GusBase + 0x103),
          static_cast<uint8_t>(GusRegActiveVoices + GusRegRead));
  const uint8_t count = InByte(static_cast<uint16_t>(GusBase + 0x105));
  GusReset(0);
  ResultBegin("rst");
  ResultField("n", SegmentCount);
  ResultHexField("voices", count);
  ResultEnd();
}

// A looping tone cut off by the reset the show also ends with: every voice
// stops, and the card stays silent.
void FinalReset(VoiceNumber voice) {
  const uint16_t ticks = 4;
  Segment("reset", voice, ticks);
  ResultField("hz", MidHz);
  ResultEnd();
  PrepareTriangle(voice, MidHz, FullVolume, NearCentrePan);
  StartVoice(voice);
  At(ticks);
  GusReset(0);
  WriteControls(voice);
  WriteCountInReset();
}

}  // namespace

// Word and byte round trips at the top of each 256 KiB bank; the word at
// the last even address, which ends on the bank's last byte.
void CheckMemoryRoundTrips() {
  for (uint8_t bank = 0; bank < 4; ++bank) {
    const CardAddress top = (bank + 1u) * BankBytes;
    const uint16_t word = static_cast<uint16_t>(0x1234 + bank * 0x2222);
    const uint8_t byte = static_cast<uint8_t>(0xA5 ^ bank);
    GusPoke16(top - 2, word);
    GusPoke(top - 3, byte);
    ResultBegin("mem");
    ResultField("bank", bank);
    ResultHexField("word", word);
    ResultHexField("read16", GusPeek16(top - 2));
    ResultHexField("low", GusPeek(top - 2));
    ResultHexField("high", GusPeek(top - 1));
    ResultHexField("byte", byte);
    ResultHexField("read8", GusPeek(top - 3));
    ResultEnd();
  }
}

void RunScript() {
  Tone(0, 8, 0, 11025);
  Tone(1, 8, 0, MidHz);
  Tone(2, 8, 0, 44100);
  Tone(3, 16, 1, 11025);
  Tone(4, 16, 2, MidHz);
  Tone(5, 16, 3, 44100);
  BidirectionalLoop(6, MidHz);
  OnePass(7, true);
  OnePass(8, false);
  Pan(9, 0);
  Pan(10, NearCentrePan);
  Pan(11, 15);
  VolumeSteps(12);
  Ramp("ramp", 13, 12, 1, 2, 0);
  Ramp("ramp", 14, 12, 1, 2, GusRampDecreasing);
  Ramp("ramp", 15, 12, 2, 12, 0);
  Ramp("ramp", 0, 14, 3, 63, GusRampDecreasing);
  Ramp("ramp", 1, 6, 0, 1, 0);
  Ramp("ramploop", 2, 16, 2, 24, GusRampLoop);
  Ramp("ramploop", 3, 16, 2, 24, GusRampLoop | GusRampBidirectional);
  Ramp("rampstop", 4, 14, 3, 20, GusRampDecreasing, true);
  StopAndStart(5);
  FinalReset(6);
  WaitForTick(NextStart);
  ResultBegin("end");
  ResultField("tick", NextStart);
  ResultEnd();
}
