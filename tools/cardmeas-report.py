#!/usr/bin/env python3
"""Reads a recording of a card's line out while CARDMEAS.EXE played, with
the results file the program wrote (CARDMEAS.TXT), and prints one table of
what the card did: its pan law, volume curve, ramp rates, frame rate per
voice count, interpolation, held voice, rate change, line-out response and
headroom. Beside each figure stand what the card model, DOSBox 0.74 and
DOSBox-X do (each card's laws are in LAWS below, with their sources) and
the recording's deviation from each.

The recording: a WAV file (PCM 16, 24 or 32-bit, or 32-bit float), 44.1 to
96 kHz, stereo, at any level, through an input that may block DC, with
noise and a little clock drift. The marker at the sequence's start (three
bursts of 6, 3 and 9 ticks) is searched for; each burst is then found
near where the results file puts it.

Usage: cardmeas-report.py RECORDING.wav CARDMEAS.TXT [--mono] [--check CARD]
  --mono        accept a one-channel recording (the sum of both sides):
                the figures that need both sides are left out, each said so
  --check CARD  (model, dosbox, dosbox-x) exit 1 unless every figure that
                card's laws give is within its tolerance (TOLERANCES)
  --laws        print where each card's laws come from and exit
Exit code 0; 1 when a check fails; 2 when the recording or the results
file cannot be read (one line on stderr says why)."""

import argparse
import math
import struct
import sys

try:
    import numpy as np
except ImportError:
    print("cardmeas-report: needs numpy (on Debian: apt-get install python3-numpy)", file=sys.stderr)
    sys.exit(2)

TICK_S = 65536 / 1193182          # one BIOS tick, the program's clock
CHIP_HZ = 617400                  # frame rate x active voices
STEP_DB = 20 * math.log10(1.002709201)  # one step of the 12-bit volume scale
MIN_RATE, MAX_RATE = 44100, 96000
MARKER_TICKS = (6, 3, 9)


class Unreadable(Exception):
    """A recording or results file the tool cannot read: one line says why."""


# --- The cards' laws. Each is one function of the burst's numbers; None
# where no source says what the card does.

def documented_pan_gain(from_far_end):
    """The chip's documented pan table for its GF1 mode: a side p positions
    from its far end is 128 x log2(15 / p) units of the log volume scale
    (256 units to the octave) down, silent at p = 0."""
    if from_far_end == 0:
        return 0.0
    return 2 ** (-128 * math.log2(15 / from_far_end) / 256)


def model_pan(pan):
    return documented_pan_gain(15 - pan), documented_pan_gain(pan)


def dosbox_pan(pan):
    """DOSBox 0.74: the documented table, but its entry for 0 holds no
    attenuation, so the far side plays at full level at either end."""
    def gain(p):
        return 1.0 if p == 0 else documented_pan_gain(p)
    return gain(15 - pan), gain(pan)


def dosbox_x_pan(pan):
    """DOSBox-X's default table: twice the documented attenuation in dB."""
    left, right = model_pan(pan)
    return left ** 2, right ** 2


def frame_rate_clamped(voices):
    """Frames a second at this Active Voices count, counts below 14 taken as
    14 (the model; DOSBox 0.74 and DOSBox-X clamp as well)."""
    return CHIP_HZ / max(14, min(32, voices))


def model_voice_rate(fc, voices):
    """Samples a second of a voice at Frequency Control fc: bits 15..1 are the
    step in 1/512 samples, every frame."""
    return (fc >> 1) / 512 * frame_rate_clamped(voices)


def model_ramp_rate(scale, increment, voices):
    """Volume steps a second: increment / 8^scale every frame."""
    return increment / 8 ** scale * frame_rate_clamped(voices)


def model_volume_db(volume, full):
    """The mix at a 12-bit volume against full volume: 256 steps an octave."""
    return -(full - volume) * STEP_DB


# DOSBox 0.74 runs each voice once per 44,100 Hz output sample, at a frame
# rate of 1,000,000 / (1.619695497 x voices) Hz in whole Hz, by steps
# truncated to 1/2048 of a sample and 1/1024 of a volume step.
DOSBOX_OUTPUT_HZ = 44100


def dosbox_frame_rate(voices):
    return int(1e6 / (1.619695497 * max(14, min(32, voices))))


def dosbox_voice_rate(fc, voices):
    step = math.floor((fc >> 1) / 512 * dosbox_frame_rate(voices) / DOSBOX_OUTPUT_HZ * 2048)
    return step / 2048 * DOSBOX_OUTPUT_HZ


def dosbox_ramp_rate(scale, increment, voices):
    step = math.floor(increment / 8 ** scale * dosbox_frame_rate(voices) / DOSBOX_OUTPUT_HZ * 1024)
    return step / 1024 * DOSBOX_OUTPUT_HZ


def integer_volume_db(volume, full, units_per_halving, pan=7):
    """DOSBox's gains are whole numbers: 8,192 at the top of the 12-bit
    scale, each step below divided by 1.002709201 and truncated; a side's pan
    attenuation (units_per_halving x log2(15 / p) steps, in 1/1024 steps)
    comes off the index first. The mix at volume against full (dB)."""
    def gain(index):
        return int(8192 / 1.002709201 ** (4095 - index)) if index > 0 else 0

    def mix(v):
        total = 0
        for p in (15 - pan, pan):
            attenuation = 0 if p == 0 else int(units_per_halving * math.log2(15 / p) * 1024)
            total += gain(max(0, v * 1024 - attenuation) >> 10)
        return total
    return 20 * math.log10(mix(volume) / mix(full))


def dosbox_volume_db(volume, full):
    return integer_volume_db(volume, full, 128)


# DOSBox-X renders at the card's own frame rate, 1,000,000 / (1.619695497 x
# voices) in whole Hz, with no lower bound at 14: its source says a GUS MAX
# was seen to speed up below 14 voices, counts 1 and 2 acting as 3 and 4.
def dosbox_x_frame_rate(voices):
    voices = min(32, voices + 2 if voices <= 2 else voices)
    return int(1e6 / (1.619695497 * voices))


def dosbox_x_voice_rate(fc, voices):
    return (fc >> 1) / 512 * dosbox_x_frame_rate(voices)


def dosbox_x_ramp_rate(scale, increment, voices):
    return increment / 8 ** scale * dosbox_x_frame_rate(voices)


def dosbox_x_volume_db(volume, full):
    return integer_volume_db(volume, full, 256)


def dosbox_x_response_db(hz, frame_rate):
    """DOSBox-X's mixer takes the card's frames to its output rate by linear
    interpolation, whose response is sinc^2 of the tone over the frame rate."""
    x = math.pi * hz / frame_rate
    return 20 * math.log10((math.sin(x) / x) ** 2)


def clipped_level(drive):
    """RMS of a sine of peak 'drive' clipped at 1, over its RMS unclipped at
    peak 1 (dB)."""
    phase = np.linspace(0, 2 * np.pi, 4096, endpoint=False)
    wave = np.clip(drive * np.sin(phase), -1, 1)
    return 20 * math.log10(math.sqrt(np.mean(wave ** 2)) / math.sqrt(0.5))


def hard_clip_rises(full_scale_gain, peak, counts):
    """How much louder n voices in phase are than one (dB), on an output that
    clips at full scale; a full-scale sample at full volume comes out at
    full_scale_gain (1: full scale)."""
    one = clipped_level(full_scale_gain * peak)
    return {n: clipped_level(full_scale_gain * peak * n) - one for n in counts}


def self_levelling_rises(peak, counts):
    """DOSBox 0.74: its mixer lowers its own gain while the sum clips, so the
    sum settles just below full scale."""
    return {n: 20 * math.log10(min(n * peak, 1.0) / peak) for n in counts}


LAWS = {
    "model": {
        "name": "model",
        "source": "the card model's laws: the documented pan table; the 12-bit log volume; ramps of "
                  "increment / 8^scale steps a frame; 617,400 / voices frames a second, 14 to 32; "
                  "linear interpolation every frame; a stopped voice keeps sounding; a seamless rate "
                  "change; the digital mix (flat); full scale at 0 dBFS with a hard clip; 0xFF above "
                  "a smaller card's memory, writes there lost",
        "pan": model_pan,
        "voice_rate": model_voice_rate,
        "ramp_rate": model_ramp_rate,
        "volume_db": model_volume_db,
        "holds": True,
        "seamless": True,
        "response_db": lambda hz, frame_rate: 0.0,
        "rises": lambda peak, counts: hard_clip_rises(1.0, peak, counts),
        "above_read": 0xFF,
        "above_after_write": 0xFFFF,
    },
    "dosbox": {
        "name": "DOSBox 0.74",
        "source": "DOSBox 0.74's source: the documented pan table with no attenuation in its entry for "
                  "0; whole-number gains; voices stepped once per 44,100 Hz output sample by steps "
                  "truncated to 1/2048 sample and 1/1024 volume step, at 14 to 32 voices; a stopped "
                  "voice silent; full scale at 0 dBFS, its mixer lowering its gain while the sum clips; "
                  "always 1024 KiB",
        "pan": dosbox_pan,
        "voice_rate": dosbox_voice_rate,
        "ramp_rate": dosbox_ramp_rate,
        "volume_db": dosbox_volume_db,
        "holds": False,
        "seamless": True,
        "response_db": lambda hz, frame_rate: 0.0,
        "rises": self_levelling_rises,
        "above_read": None,
        "above_after_write": None,
    },
    "dosbox-x": {
        "name": "DOSBox-X",
        "source": "DOSBox-X's source: its default pan table, twice the documented attenuation in dB; "
                  "whole-number gains; voices rendered at the card's frame rate, which keeps rising "
                  "below 14 voices (1 and 2 acting as 3 and 4); a stopped voice keeps sounding; a "
                  "full-scale voice 6 dB below full scale, with a hard clip; its mixer's linear "
                  "interpolation to its output rate; always 1024 KiB",
        "pan": dosbox_x_pan,
        "voice_rate": dosbox_x_voice_rate,
        "ramp_rate": dosbox_x_ramp_rate,
        "volume_db": dosbox_x_volume_db,
        "holds": True,
        "seamless": True,
        "response_db": dosbox_x_response_db,
        "rises": lambda peak, counts: hard_clip_rises(0.5, peak, counts),
        "above_read": None,
        "above_after_write": None,
    },
}
CARDS = ("model", "dosbox", "dosbox-x")

# How far a recording may be from a card's figure and still show that
# card's law, by kind of figure; measure/README.md lists them and why.
TOLERANCES = {
    "pan_db": 0.2,            # a side's level at a pan position against its full level
    "silent_db": -40.0,       # a side the law silences measures below this
    "volume_db": 0.2,         # a volume step's level against full volume, to -48 dB
    "ramp": 0.04,             # a ramp's rate, relative
    "ramp_step_db": 0.5,      # a slow ramp's level about its line (a whole step of 63 is 1.48 dB)
    "frame_rate": 0.0005,      # frame rate from a tone's pitch, relative
    "slow_rate": 0.002,        # the very slow voice's rate, relative
    "held_percent": 5.0,     # the level a stopped voice holds, percent of its playing level
    "dip_db": 1.0,            # the deepest dip in a tone across a rate change
    "change_ratio": 0.001,    # the frame rate after a change against before, relative
    "response_db": 0.5,       # the line out's level at a tone against 1 kHz
    "rise_db": 0.2,           # n voices' level against one voice's
    "full_scale_db": 0.5,     # a full-scale voice's peak, fitted from the rises
}


# --- Reading.

def read_wav(path):
    """(samples as float rows of channels, rate). PCM 16/24/32 and float 32."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise Unreadable("cannot read %s: %s" % (path, e.strerror))
    if len(data) < 12 or data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise Unreadable("%s is not a WAV file" % path)
    fmt = None
    body = None
    at = 12
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        chunk = data[at + 8:at + 8 + size]
        if tag == b"fmt ":
            fmt = chunk
        elif tag == b"data":
            body = chunk
        at += 8 + size + (size & 1)
    if fmt is None or body is None or len(fmt) < 16:
        raise Unreadable("%s: a WAV file without its format or its samples" % path)
    kind, channels, rate, _, _, bits = struct.unpack("<HHIIHH", fmt[:16])
    if kind == 0xFFFE and len(fmt) >= 26:
        kind = struct.unpack("<H", fmt[24:26])[0]
    if kind == 1 and bits == 16:
        samples = np.frombuffer(body[:len(body) // 2 * 2], "<i2") / 32768.0
    elif kind == 1 and bits == 24:
        raw = np.frombuffer(body[:len(body) // 3 * 3], np.uint8).reshape(-1, 3).astype(np.int32)
        value = raw[:, 0] | (raw[:, 1] << 8) | (raw[:, 2] << 16)
        samples = np.where(value >= 1 << 23, value - (1 << 24), value) / float(1 << 23)
    elif kind == 1 and bits == 32:
        samples = np.frombuffer(body[:len(body) // 4 * 4], "<i4") / float(1 << 31)
    elif kind == 3 and bits == 32:
        samples = np.frombuffer(body[:len(body) // 4 * 4], "<f4").astype(np.float64)
    else:
        raise Unreadable("%s: %d-bit samples of format %d; record 16 or 24-bit PCM" % (path, bits, kind))
    if channels not in (1, 2):
        raise Unreadable("%s: %d channels; record the line out in stereo" % (path, channels))
    if not MIN_RATE <= rate <= MAX_RATE:
        raise Unreadable("%s: %d Hz; record at 44,100 to 96,000 Hz" % (path, rate))
    frames = len(samples) // channels
    return samples[:frames * channels].reshape(frames, channels), rate


def read_results(path):
    """The results file: its header and its bursts, numbers as ints."""
    try:
        with open(path, "rb") as f:
            lines = f.read().decode("ascii", "replace").splitlines()
    except OSError as e:
        raise Unreadable("cannot read %s: %s" % (path, e.strerror))
    header, bursts, memory, end = None, [], None, None
    for line in lines:
        words = line.split()
        if not words:
            continue
        fields = {}
        for word in words[1:]:
            key, _, value = word.partition("=")
            try:
                fields[key] = int(value, 0)
            except ValueError:
                fields[key] = value
        if words[0] == "cardmeas":
            header = fields
        elif words[0] == "burst":
            bursts.append(fields)
        elif words[0] == "memory":
            memory = fields
        elif words[0] == "end":
            end = fields
    if header is None:
        raise Unreadable("%s is not a CARDMEAS results file" % path)
    if end is None:
        raise Unreadable("%s has no end line: CARDMEAS did not finish (stopped early?)" % path)
    return header, bursts, memory, end


# --- Measuring.

class Recording:
    def __init__(self, samples, rate, mono_ok):
        self.rate = rate
        self.stereo = samples.shape[1] == 2
        if not self.stereo and not mono_ok:
            raise Unreadable("a mono recording: the pan law needs both sides; record in stereo "
                             "(or give --mono to measure the rest)")
        self.sides = [samples[:, 0], samples[:, -1]]
        self.mix = samples.mean(axis=1)
        self.seconds = len(self.mix) / rate
        block = int(rate * 0.005)
        count = len(self.mix) // block
        self.block_s = block / rate
        power = (self.mix[:count * block].reshape(count, block) ** 2).mean(axis=1)
        self.envelope_db = 10 * np.log10(power + 1e-20)

    def span(self, t0, t1, signal=None):
        signal = self.mix if signal is None else signal
        a = max(0, int(round(t0 * self.rate)))
        b = min(len(signal), int(round(t1 * self.rate)))
        return signal[a:b]

    def tone(self, t0, t1, hz, signal=None, search=0.03):
        """(level dB re full-scale sine, frequency) of the strongest line
        within search (relative) of hz, between t0 and t1 s."""
        x = self.span(t0, t1, signal)
        if len(x) < 64:
            return None, None
        x = x - x.mean()
        window = np.hanning(len(x))
        size = 1 << int(math.ceil(math.log2(len(x) * 4)))
        spectrum = np.abs(np.fft.rfft(x * window, size))
        bin_hz = self.rate / size
        low = max(1, int(hz * (1 - search) / bin_hz))
        high = min(len(spectrum) - 2, int(hz * (1 + search) / bin_hz) + 1)
        if high <= low:
            return None, None
        k = low + int(np.argmax(spectrum[low:high]))
        a, b, c = np.log(spectrum[k - 1:k + 2] + 1e-30)
        offset = 0.5 * (a - c) / (a - 2 * b + c) if a - 2 * b + c != 0 else 0.0
        # The line's power: the window's main lobe, 4 bins of the unpadded
        # transform either side.
        reach = int(4 * size / len(x))
        power = np.sum(spectrum[max(0, k - reach):k + reach + 1] ** 2)
        amplitude = math.sqrt(2 * power / (np.sum(window ** 2) * size / 2)) if power > 0 else 0.0
        level = 20 * math.log10(amplitude + 1e-12)
        return level, (k + offset) * bin_hz

    def amplitude(self, t0, t1, hz, hop_s):
        """(times, levels dB) of the instantaneous amplitude (the analytic
        signal's magnitude) of a tone at hz, every hop_s. The band is a
        Gaussian a quarter of hz wide, whose short response in time keeps an
        onset's smear off the rest."""
        x = self.span(t0, t1)
        if len(x) < 16:
            return np.array([]), np.array([])
        f = np.fft.fftfreq(len(x), 1 / self.rate)
        spectrum = np.fft.fft(x - x.mean()) * np.exp(-0.5 * ((f - hz) / (hz / 4)) ** 2)
        spectrum[f <= 0] = 0
        a = np.abs(np.fft.ifft(2 * spectrum))
        hop = max(1, int(hop_s * self.rate))
        index = np.arange(0, len(x), hop)
        return t0 + index / self.rate, 20 * np.log10(a[index] + 1e-12)

    def rms_db(self, t0, t1, signal=None):
        x = self.span(t0, t1, signal)
        x = x - x.mean()
        return 10 * math.log10(np.mean(x ** 2) + 1e-20) + 3.0103  # re a full-scale sine

    def envelope(self, t0, t1, window_s, hop_s, band=None):
        """(times, levels dB) of the mix's RMS over sliding windows, of the
        band (low, high Hz) alone when given."""
        x = self.span(t0, t1)
        if band is not None and len(x) > 0:
            f = np.fft.rfftfreq(len(x), 1 / self.rate)
            spectrum = np.fft.rfft(x)
            spectrum[(f < band[0]) | (f > band[1])] = 0
            x = np.fft.irfft(spectrum, len(x))
        n = max(8, int(window_s * self.rate))
        hop = max(1, int(hop_s * self.rate))
        if len(x) < n:
            return np.array([]), np.array([])
        squares = np.concatenate(([0.0], np.cumsum(x.astype(np.float64) ** 2)))
        starts = np.arange(0, len(x) - n, hop)
        power = (squares[starts + n] - squares[starts]) / n
        return t0 + (starts + n / 2) / self.rate, 10 * np.log10(power + 1e-20)


def find_marker(rec):
    """The marker's first onset (s) and the recording's seconds per program
    second, from the three bursts' onsets."""
    env = rec.envelope_db
    top = np.percentile(env, 99.5)
    floor = np.percentile(env, 5)
    if top - floor < 30:
        raise Unreadable("no marker found: the recording holds no bursts 30 dB above its noise")
    loud = env > top - 20
    edges = np.flatnonzero(np.diff(loud.astype(np.int8)))
    starts = [(e + 1) * rec.block_s for e in edges if not loud[e]]
    ends = [(e + 1) * rec.block_s for e in edges if loud[e]]
    runs = []
    for s in starts:
        later = [e for e in ends if e > s]
        if later:
            runs.append((s, later[0] - s))
    want = [t * TICK_S for t in MARKER_TICKS]
    for i in range(len(runs) - 2):
        trio = runs[i:i + 3]
        if all(abs(d - w) < 0.25 * w + 0.02 for (_, d), w in zip(trio, want)):
            spacing = (trio[2][0] - trio[0][0]) / ((MARKER_TICKS[0] + MARKER_TICKS[1] + 6) * TICK_S)
            if abs(spacing - 1) < 0.1:
                return trio[0][0], spacing
    raise Unreadable("no marker found: no three bursts of 6, 3 and 9 ticks (0.33, 0.16, 0.49 s)")


class Locator:
    """Where each burst of the results file lies in the recording: predicted
    from the last burst found, then its onset searched for nearby."""

    def __init__(self, rec, marker_s, scale, first_tick):
        self.rec = rec
        self.anchor_s, self.anchor_tick, self.scale = marker_s, first_tick, scale
        self.floor_db = float(np.percentile(rec.envelope_db, 5))

    def predict(self, tick):
        return self.anchor_s + (tick - self.anchor_tick) * TICK_S * self.scale

    def locate(self, burst):
        """The burst's onset in the recording (s); the anchor moves to it when
        it is found."""
        rec = self.rec
        guess = self.predict(burst["at"])
        length = burst["ticks"] * TICK_S * self.scale
        reach = 0.08
        i0 = int(max(0, guess - reach) / rec.block_s)
        i1 = int((guess + min(length, 0.3)) / rec.block_s)
        env = rec.envelope_db[i0:i1]
        if len(env) < 4:
            return guess
        level = float(np.median(rec.envelope_db[int((guess + reach) / rec.block_s):
                                                int((guess + length - reach) / rec.block_s) + 1]))
        if level < self.floor_db + 15:
            return guess
        above = np.flatnonzero(env > (level + self.floor_db) / 2)
        if len(above) == 0:
            return guess
        onset = (i0 + above[0]) * rec.block_s
        if abs(onset - guess) < reach:
            # The drift since the last found onset goes into the scale slowly.
            ticks = burst["at"] - self.anchor_tick
            if ticks > 40:
                seen = (onset - self.anchor_s) / (ticks * TICK_S)
                self.scale += 0.5 * (seen - self.scale)
            self.anchor_s, self.anchor_tick = onset, burst["at"]
            return onset
        return guess


def expected_pitch(burst, voices):
    return model_voice_rate(burst["fc"], voices) / burst["period"]


# --- The figures. Each row: (part, label, measured or None, {card: value
# or None}, tolerance key, note). A value None means "not measured" (the
# note says why) or "no law".

def interior(onset, burst, scale, margin=0.06):
    return onset + margin, onset + burst["ticks"] * TICK_S * scale - margin


def pan_rows(rec, bursts, onsets, scale):
    rows = []
    levels = {}
    for b in bursts:
        t0, t1 = interior(onsets[id(b)], b, scale)
        hz = expected_pitch(b, 16)
        sides = [rec.tone(t0, t1, hz, s)[0] for s in rec.sides]
        mix = rec.tone(t0, t1, hz)[0]
        levels[b["pan"]] = (sides, mix)
    # A side counts as silent below the noise in the same band.
    quiet = rec.tone(onsets["gap"][0], onsets["gap"][1], expected_pitch(bursts[0], 16))[0]
    if not {0, 15} <= set(levels):
        return rows
    for pan in sorted(levels):
        sides, mix = levels[pan]
        for side, (name, reference) in enumerate((("left", 0), ("right", 15))):
            expected = {}
            for card in CARDS:
                gain = LAWS[card]["pan"](pan)[side]
                full = LAWS[card]["pan"](reference)[side]
                expected[card] = -math.inf if gain == 0 else 20 * math.log10(gain / full)
            label = "pan %2d %-5s, against pan %d's (dB)" % (pan, name, reference)
            if not rec.stereo:
                rows.append(("pan", label, None, expected, "pan_db", "needs stereo"))
                continue
            value = sides[side] - levels[reference][0][side]
            if sides[side] < quiet + 10:
                value = -math.inf
            rows.append(("pan", label, value, expected, "pan_db", ""))
    for pan in sorted(levels):
        expected = {}
        for card in CARDS:
            left, right = LAWS[card]["pan"](pan)
            l0, r0 = LAWS[card]["pan"](0)
            expected[card] = 20 * math.log10((left + right) / (l0 + r0))
        rows.append(("pan", "pan %2d both sides' sum, against pan 0's (dB)" % pan,
                     levels[pan][1] - levels[0][1], expected, "pan_db", ""))
    return rows


def volume_rows(rec, bursts, onsets, scale):
    rows = []
    first = None
    for b in bursts:
        t0, t1 = interior(onsets[id(b)], b, scale)
        level = rec.tone(t0, t1, expected_pitch(b, 16))[0]
        if first is None:
            first = (b["volume"], level)
            continue
        laws = {card: LAWS[card]["volume_db"](b["volume"], first[0]) for card in CARDS}
        rows.append(("volume", "volume %4d against %d (dB)" % (b["volume"], first[0]), level - first[1],
                     laws, "volume_db", ""))
    return rows


def ramp_rows(rec, bursts, onsets, scale):
    rows = []
    for b in bursts:
        onset = onsets[id(b)]
        end = onset + b["ticks"] * TICK_S * scale
        law = {card: LAWS[card]["ramp_rate"](b["scale"], b["increment"], 16) for card in CARDS}
        period = b["period"] / (expected_pitch(b, 16) * b["period"])
        hz = expected_pitch(b, 16)
        times, levels = rec.amplitude(onset - 0.01, end, hz, 0.00025)
        label = "ramp scale %d increment %2d (steps a second)" % (b["scale"], b["increment"])
        if len(levels) < 8:
            rows.append(("ramp", label, None, law, "ramp", "too short"))
            continue
        # From 8 dB below the ramp's start, past the onset's own smear.
        top = float(levels.max())
        quiet = rec.amplitude(end + 0.05, end + 0.12, hz, 0.00025)[1]
        noise = float(np.median(quiet)) if len(quiet) else -200.0
        low = max(top - 40, noise + 15)
        start = int(np.argmax(levels > top - 8))
        below = np.flatnonzero(levels[start:] < low)
        stop = start + (below[0] if len(below) else len(levels) - start)
        chosen = np.arange(start, stop)
        chosen = chosen[(levels[chosen] < top - 8) & (levels[chosen] > low)]
        if len(chosen) < 6:
            rows.append(("ramp", label, None, law, "ramp", "too fast to follow"))
            continue
        fit = np.polyfit(times[chosen], levels[chosen], 1)
        rows.append(("ramp", label, -fit[0] / STEP_DB, law, "ramp", ""))
        if b["scale"] == 3 and b["increment"] >= 32:
            # A ramp that moves its whole increment every 512 frames is a
            # staircase of increment steps about the line; one that moves a
            # fraction every frame stays on it.
            # Its first 20 dB, well above the noise and the mix's own ripple.
            upper = chosen[levels[chosen] > top - 28]
            residual = levels[upper] - np.polyval(np.polyfit(times[upper], levels[upper], 1), times[upper])
            spread = float(np.percentile(residual, 98) - np.percentile(residual, 2))
            rows.append(("ramp", "ramp scale 3 increment %d: its level's steps about the line (dB)"
                         % b["increment"], spread, {c: 0.0 for c in CARDS}, "ramp_step_db", ""))
    return rows


def voices_rows(rec, bursts, onsets, scale):
    rows = []
    for b in bursts:
        t0, t1 = interior(onsets[id(b)], b, scale)
        per_frame = (b["fc"] >> 1) / 512 / b["period"]   # tone cycles a frame
        # The tone at any frame rate from the slowest (32 voices) to 617,400.
        x = rec.span(t0, t1)
        hz = broadband_pitch(x, rec.rate, per_frame * CHIP_HZ / 32 * 0.9, min(rec.rate / 2, per_frame * CHIP_HZ))
        law = {card: LAWS[card]["voice_rate"](b["fc"], b["voices"]) / ((b["fc"] >> 1) / 512) for card in CARDS}
        value = None if hz is None else rec.tone(t0, t1, hz, search=0.01)[1] / per_frame
        rows.append(("voices", "frame rate at %2d active voices (Hz)" % b["voices"], value, law, "frame_rate",
                     "" if value else "no tone"))
    return rows


def broadband_pitch(x, rate, low_hz, high_hz):
    if len(x) < 256:
        return None
    x = x - x.mean()
    size = 1 << int(math.ceil(math.log2(len(x) * 2)))
    spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x)), size))
    lo, hi = int(low_hz * size / rate), min(len(spectrum) - 1, int(high_hz * size / rate))
    if hi <= lo:
        return None
    return (lo + int(np.argmax(spectrum[lo:hi]))) * rate / size


def slow_rows(rec, b, onset, scale):
    t0, t1 = interior(onset, b, scale, 0.1)
    rows = []
    laws = {card: LAWS[card]["voice_rate"](b["fc"], 16) for card in CARDS}
    # The loop of two samples is a triangle of two samples' period.
    hz = broadband_pitch(rec.span(t0, t1), rec.rate, 20, 200)
    value = None
    if hz is not None:
        value = rec.tone(t0, t1, hz, search=0.05)[1] * b["period"]
    rows.append(("slow", "very slow voice, 1/512 sample a frame (samples a second)", value, laws,
                 "slow_rate", ""))
    # Steps in the line between two samples: a staircase puts lines in the
    # slope's spectrum at multiples of steps x the sample rate.
    steps = interpolation_steps(rec.span(t0, t1), rec.rate, value or laws["model"])
    rows.append(("slow", "interpolation steps between two samples", steps,
                 {card: math.inf for card in CARDS}, "steps", "inf: smooth at this recording's rate"))
    return rows


def interpolation_steps(x, rate, sample_rate):
    """The number of steps the card's interpolation takes between two
    samples, or inf when the line is smooth at the recording's rate. A
    staircase's slope is spikes over a base that a running median takes
    away; a smooth line's slope has only noise over its base."""
    slope = np.diff(x)
    width = 9
    if len(slope) < 10 * width:
        return None
    windows = np.lib.stride_tricks.sliding_window_view(slope, width)
    base = np.concatenate((np.zeros(width // 2), np.median(windows, axis=1), np.zeros(width - 1 - width // 2)))
    spikes = np.abs(slope - base)
    typical = np.median(np.abs(slope))
    noise = 1.4826 * np.median(spikes)  # the residual's spread where there are no steps
    top = np.percentile(spikes, 99.9)
    if top < 3 * typical or top < 8 * noise:
        return math.inf
    # Spikes above half the largest, one per step.
    peaks = (spikes[1:-1] > top / 2) & (spikes[1:-1] >= spikes[:-2]) & (spikes[1:-1] > spikes[2:])
    count = int(np.sum(peaks))
    return round(count / (len(x) / rate * sample_rate))


def held_rows(rec, b, onset, scale):
    """The steps at the start, the stop and the volume's fall to 0 of a
    constant level: found as the largest jumps near where they should be."""
    k = max(2, int(0.0005 * rec.rate))

    def jump(t, reach):
        x = rec.span(t - reach - 2 * k / rec.rate, t + reach + 2 * k / rec.rate)
        if len(x) < 4 * k:
            return 0.0
        c = np.concatenate(([0.0], np.cumsum(x)))
        n = np.arange(k, len(x) - k)
        d = (c[n + k] - c[n]) / k - (c[n] - c[n - k]) / k
        return float(d[int(np.argmax(np.abs(d)))])

    start = jump(onset, 0.03)
    stop = jump(onset + b["stop"] * TICK_S * scale, 0.06)
    zero = jump(onset + b["zero"] * TICK_S * scale, 0.06)
    rows = []
    held = None if abs(start) < 1e-4 else 100 * (1 + stop / start)
    fall = None if abs(start) < 1e-4 else -100 * zero / start
    rows.append(("held", "level a stopped voice holds (percent of its level playing)", held,
                 {card: 100.0 if LAWS[card]["holds"] else 0.0 for card in CARDS}, "held_percent", ""))
    rows.append(("held", "step when its volume then goes to 0 (percent)", fall,
                 {card: 100.0 if LAWS[card]["holds"] else 0.0 for card in CARDS}, "held_percent", ""))
    return rows


def change_rows(rec, b, onset, scale):
    rows = []
    t = [onset + b[key] * TICK_S * scale for key in ("first", "second")]
    end = onset + b["ticks"] * TICK_S * scale
    pieces = [(onset + 0.06, t[0] - 0.06), (t[0] + 0.06, t[1] - 0.06), (t[1] + 0.06, end - 0.06)]
    per_frame = (b["fc"] >> 1) / 512 / b["period"]
    pitches = []
    for a, z in pieces:
        hz = broadband_pitch(rec.span(a, z), rec.rate, per_frame * CHIP_HZ / 32 * 0.8, per_frame * CHIP_HZ / 14 * 1.2)
        pitches.append(rec.tone(a, z, hz, search=0.01)[1] if hz else None)
    law = {card: LAWS[card]["voice_rate"](b["fc"], b["to"]) / LAWS[card]["voice_rate"](b["fc"], b["from"])
           for card in CARDS}
    ratio = pitches[1] / pitches[0] if pitches[0] and pitches[1] else None
    rows.append(("change", "frame rate after %d -> %d voices, against before" % (b["from"], b["to"]), ratio,
                 law, "change_ratio", ""))
    back = pitches[2] / pitches[1] if pitches[1] and pitches[2] else None
    rows.append(("change", "frame rate after %d -> %d voices, against before" % (b["to"], b["from"]), back,
                 {card: 1 / v for card, v in law.items()}, "change_ratio", ""))
    period = 2 / (per_frame * CHIP_HZ / 32)
    times, levels = rec.envelope(onset + 0.06, end - 0.06, period, period / 4,
                                 (per_frame * CHIP_HZ / 32 / 2, per_frame * CHIP_HZ / 14 * 2))
    dip = float(levels.min() - np.median(levels)) if len(levels) else None
    rows.append(("change", "deepest dip in the tone across the changes (dB)", dip,
                 {card: 0.0 if LAWS[card]["seamless"] else None for card in CARDS}, "dip_db", ""))
    return rows


def sweep_rows(rec, bursts, onsets, scale):
    rows = []
    levels = {}
    for b in bursts:
        t0, t1 = interior(onsets[id(b)], b, scale)
        hz = CHIP_HZ / b["voices"] * b["periods"] / b["samples"]
        levels[hz] = rec.tone(t0, t1, hz, search=0.01)[0]
    reference = min(levels, key=lambda hz: abs(hz - 1000))
    for hz in sorted(levels):
        if hz == reference:
            continue
        value = None
        if hz < rec.rate / 2:
            value = levels[hz] - levels[reference]
        frames = CHIP_HZ / bursts[0]["voices"]
        law = {card: LAWS[card]["response_db"](hz, frames)
               - LAWS[card]["response_db"](reference, frames) for card in CARDS}
        rows.append(("sweep", "line out at %5.0f Hz, against %.0f Hz (dB)" % (hz, reference), value, law,
                     "response_db", "" if value is not None else "above the recording's band"))
    return rows


def headroom_rows(rec, bursts, onsets, scale):
    rows = []
    levels = {}
    side = rec.sides[0] if rec.stereo else rec.mix
    for b in bursts:
        t0, t1 = interior(onsets[id(b)], b, scale, 0.1)
        levels[b["count"]] = rec.rms_db(t0, t1, side)
    if 1 not in levels:
        return rows
    peak = bursts[0]["peak"] / 32768
    counts = sorted(n for n in levels if n != 1)
    laws = {card: LAWS[card]["rises"](peak, counts) for card in CARDS}
    rises = {n: levels[n] - levels[1] for n in counts}
    for n in counts:
        rows.append(("headroom", "%d voices in phase at full volume, against 1 (dB)" % n, rises[n],
                     {card: laws[card][n] for card in CARDS}, "rise_db", ""))
    # The gain of a full-scale voice that fits the rises on an output that
    # clips at full scale (what each law predicts, fitted the same way).
    rows.append(("headroom", "full-scale voice's peak, fitted to a clip at full scale (dBFS)",
                 fit_full_scale(rises, peak),
                 {card: fit_full_scale(laws[card], peak) for card in CARDS}, "full_scale_db", ""))
    return rows


def fit_full_scale(rises, peak):
    best, error = None, math.inf
    for db in np.arange(-30, 12.01, 0.1):
        model = hard_clip_rises(10 ** (db / 20), peak, list(rises))
        e = sum((model[n] - rises[n]) ** 2 for n in rises)
        if e < error:
            best, error = float(db), e
    # A fit that never clips says only that the peak is below the lowest
    # clipping gain the counts can show.
    return best


def heard(rec, floor_db, bursts, onsets, scale):
    """Whether the part's bursts stand out of the recording's noise."""
    levels = []
    for b in bursts:
        t0, t1 = interior(onsets[id(b)], b, scale)
        i0, i1 = int(t0 / rec.block_s), int(t1 / rec.block_s)
        levels += list(rec.envelope_db[i0:i1])
    return bool(levels) and float(np.median(levels)) > floor_db + 15


def measure(rec, results):
    header, bursts, memory, end = results
    if rec.seconds < (end["tick"] - bursts[0]["at"]) * TICK_S * 0.95:
        raise Unreadable("the recording is too short: %.1f s, the sequence lasts %.1f s"
                         % (rec.seconds, (end["tick"] - bursts[0]["at"]) * TICK_S))
    marker_s, scale = find_marker(rec)
    first = rec.span(marker_s + 0.05, marker_s + MARKER_TICKS[0] * TICK_S - 0.05)
    crest = 20 * math.log10(np.abs(first).max() / (math.sqrt(np.mean(first ** 2)) + 1e-20) + 1e-20)
    if crest < 2.2:
        raise Unreadable("clipped throughout: the marker's sine is flattened (crest %.1f dB, a sine's "
                         "is 3.0); record at a lower level" % crest)
    locator = Locator(rec, marker_s, scale, bursts[0]["at"])
    onsets = {}
    for b in bursts:
        onsets[id(b)] = locator.locate(b)
    scale = locator.scale
    by_part = {}
    for b in bursts:
        by_part.setdefault(b["part"], []).append(b)
    # A stretch of silence: between the marker's second and third bursts.
    m = by_part["marker"]
    gap0 = onsets[id(m[1])] + m[1]["ticks"] * TICK_S * scale + 0.03
    onsets["gap"] = (gap0, gap0 + 0.1)
    rows = []
    parts = (("pan", pan_rows), ("volume", volume_rows), ("ramp", ramp_rows), ("voices", voices_rows),
             ("sweep", sweep_rows), ("headroom", headroom_rows))
    single = {"slow": slow_rows, "held": held_rows, "change": change_rows}
    for name in ("pan", "volume", "ramp", "voices", "slow", "held", "change", "sweep", "headroom"):
        if name not in by_part:
            rows.append((name, "the part is missing from the results file", None, {}, None, "not measured"))
            continue
        # A held level is a step, which an input that blocks DC turns into a click.
        if name != "held" and not heard(rec, locator.floor_db, by_part[name], onsets, scale):
            rows.append((name, "no sound where the results file puts the part", None, {}, None, "not measured"))
            continue
        try:
            if name in single:
                b = by_part[name][0]
                rows += single[name](rec, b, onsets[id(b)], scale)
            else:
                rows += dict(parts)[name](rec, by_part[name], onsets, scale)
        except (ValueError, TypeError, ZeroDivisionError, IndexError) as e:
            rows.append((name, "could not be measured (%s)" % e, None, {}, None, "not measured"))
    rows += memory_rows(memory)
    return marker_s, scale, rows, memory


def memory_rows(memory):
    """What the program read above the card's memory (from the results file)."""
    if memory is None:
        return [("memory", "memory above the card: no line in the results file", None, {}, None, "not measured")]
    if memory.get("above") == "none":
        return [("memory", "memory above the card's %d KiB" % memory["kb"], None, {}, None, "none: a full card")]
    return [("memory", "byte read above the card's %d KiB" % memory["kb"], memory["read0"],
             {card: LAWS[card]["above_read"] for card in CARDS}, "exact", ""),
            ("memory", "word written there, read back", memory["after_write"],
             {card: LAWS[card]["above_after_write"] for card in CARDS}, "exact", "")]


# --- The table.

def deviation(value, wanted, key):
    """(text, within tolerance) of value against wanted."""
    if value is None or wanted is None or key is None:
        return "", None
    if key in ("steps", "exact"):
        return ("0" if value == wanted else "differs"), value == wanted
    if math.isinf(wanted):
        ok = value < TOLERANCES["silent_db"]
        return ("silent" if math.isinf(value) else "%+.1f" % value) if ok else "heard", ok
    if math.isinf(value):
        return "silent", False
    tolerance = TOLERANCES[key]
    if key in ("ramp", "frame_rate", "slow_rate", "change_ratio"):
        d = value / wanted - 1
        return "%+.2f%%" % (100 * d), abs(d) <= tolerance
    d = value - wanted
    return "%+.2f" % d, abs(d) <= tolerance


def show(value, key):
    if value is None:
        return "-"
    if isinstance(value, float) and math.isinf(value):
        return "smooth" if key == "steps" else "silent"
    if key in ("ramp", "frame_rate", "slow_rate"):
        return "%.1f" % value
    if key == "change_ratio":
        return "%.4f" % value
    if key == "steps":
        return "%d" % value
    if key == "exact":
        return "0x%X" % value
    return "%.2f" % value


def table(rows):
    head = ["figure", "measured"]
    for card in CARDS:
        head += [LAWS[card]["name"], "dev"]
    lines = [head]
    for part, label, value, laws, key, note in rows:
        line = [label, show(value, key) if value is not None else (note or "-")]
        for card in CARDS:
            wanted = laws.get(card)
            text, ok = deviation(value, wanted, key)
            line += [show(wanted, key), text + ("" if ok in (None, True) else " !")]
        lines.append(line)
    widths = [max(len(r[i]) for r in lines) for i in range(len(head))]
    out = ["| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |" for r in lines]
    out.insert(1, "|" + "|".join("-" * (w + 2) for w in widths) + "|")
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("recording", nargs="?")
    parser.add_argument("results", nargs="?")
    parser.add_argument("--mono", action="store_true")
    parser.add_argument("--check", choices=CARDS)
    parser.add_argument("--laws", action="store_true")
    args = parser.parse_args()
    if args.laws:
        for card in CARDS:
            print("%s: %s" % (LAWS[card]["name"], LAWS[card]["source"]))
        return 0
    if not args.recording or not args.results:
        parser.error("give the recording and the results file")
    try:
        results = read_results(args.results)
        samples, rate = read_wav(args.recording)
        rec = Recording(samples, rate, args.mono)
        marker_s, scale, rows, memory = measure(rec, results)
    except Unreadable as e:
        print("cardmeas-report: %s" % e, file=sys.stderr)
        return 2
    print("CARDMEAS report: %s, %d Hz %s, %.1f s; the marker at %.3f s; the recording's clock %.5f of "
          "the program's" % (args.recording, rate, "stereo" if rec.stereo else "mono", rec.seconds, marker_s,
                             1 / scale))
    print(table(rows))
    unmeasured = [(part, label, note) for part, label, value, laws, key, note in rows if value is None]
    for part, label, note in unmeasured:
        print("not measured: %s: %s (%s)" % (part, label, note or "no figure"))
    if args.check:
        failed = []
        for part, label, value, laws, key, note in rows:
            wanted = laws.get(args.check)
            if note == "not measured":
                failed.append("%s: %s" % (part, label))
            if wanted is None or note == "needs stereo":
                continue
            text, ok = deviation(value, wanted, key)
            if value is None or not ok:
                failed.append("%s: %s measured, %s's law gives %s" % (label, show(value, key), args.check,
                                                                       show(wanted, key)))
        for line in failed:
            print("FAIL: %s" % line)
        if failed:
            return 1
        print("PASS: every figure of %s's laws within its tolerance" % LAWS[args.check]["name"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
