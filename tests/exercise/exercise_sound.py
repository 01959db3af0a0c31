"""Measures the sound of one GUSEXER run, segment by segment, and works out
what the script's own numbers say it should be. GUSEXER's results file
(GUSEXER.TXT) says what each segment plays and when, in BIOS ticks; the
capture is 44,100 Hz, 16-bit stereo (a WAV from the host, raw from DOSBox).
Used by the host's WAV check and by the comparison with DOSBox."""

import array
import math
import wave

CAPTURE_RATE = 44100
TICK_S = 65536 / 1193182          # one BIOS tick
FRAME_RATE = 617400 / 16          # the card's frames per second at 16 voices
DIVISOR = 37                      # Hz per Frequency Control unit at 16 voices
VOLUME_STEP_DB = 20 * math.log10(1.002709201)   # one step of the 12-bit volume
BLOCK = 441                       # 10 ms, the envelope's block
SOUND_LEVEL = 4                   # |sample| above this is sound, of 32,767
EDGE_S = 0.03                     # left out at a segment's ends when measuring
HOST_RUN_TIMEOUT_S = 120          # how long the host runner's run may take


# The failure every check raises, shared with the DOS tests (the scripts
# put tests/support on the path).
from check_main import CheckFailure  # noqa: E402,F401


# --- Reading.

def read_capture(path):
    """(left, right) as lists of ints. A .f32 file is one channel of 32-bit
    floats at the rate in path + ".rate" (DOSBox-X's, as the emulators
    package gives it), resampled to 44,100 Hz and put on both sides."""
    if path.endswith(".f32"):
        mono = read_float_capture(path)
        return mono, list(mono)
    samples = array.array("h")
    if path.endswith(".wav"):
        with wave.open(path, "rb") as w:
            if (w.getframerate(), w.getnchannels(), w.getsampwidth()) != (CAPTURE_RATE, 2, 2):
                raise CheckFailure("%s is not 44,100 Hz 16-bit stereo" % path)
            samples.frombytes(w.readframes(w.getnframes()))
    else:
        with open(path, "rb") as f:
            samples.frombytes(f.read())
    return list(samples[0::2]), list(samples[1::2])


def read_float_capture(path):
    """Linear interpolation from the file's rate to CAPTURE_RATE: at these
    tones' pitches (172 to 689 Hz) it moves no measured figure."""
    floats = array.array("f")
    with open(path, "rb") as f:
        floats.frombytes(f.read())
    with open(path + ".rate") as f:
        rate = int(f.read())
    step = rate / CAPTURE_RATE
    out = []
    for k in range(int((len(floats) - 1) / step)):
        x = k * step
        i = int(x)
        a = floats[i]
        out.append(int(round(32767 * (a + (floats[i + 1] - a) * (x - i)))))
    return out


def read_results(path):
    """The results file's lines as (record, {key: value}); numbers as ints."""
    records = []
    with open(path, "rb") as f:
        for line in f.read().decode("ascii").splitlines():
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
            records.append((words[0], fields))
    return records


class Results:
    def __init__(self, path):
        self.records = read_results(path)
        self.header = next(f for r, f in self.records if r == "gusexer")
        self.memory = [f for r, f in self.records if r == "mem"]
        self.segments = [f for r, f in self.records if r == "seg"]
        self.positions = {}
        self.controls = {}
        for record, fields in self.records:
            if record == "pos":
                self.positions.setdefault(fields["n"], []).append((fields["tick"], fields["address"]))
            elif record == "ctl":
                self.controls[fields["n"]] = fields
        # Active Voices as read with the chip held in reset, after a count of 32
        self.in_reset = next((f for r, f in self.records if r == "rst"), None)
        ends = [f for r, f in self.records if r == "end"]
        if not ends:
            raise CheckFailure("the results file has no end line: the script did not finish")
        self.end_tick = ends[0]["tick"]


# --- What the script says.

def sample_rate(hz):
    """Samples per second the card plays for a GusSetFrequency of hz: the
    register holds hz // 37; its bits 15..1 are the step in 1/512 samples."""
    fc = hz // DIVISOR
    return (fc >> 1) / 512 * FRAME_RATE


def triangle(i):
    """The program's triangle at sample i of its 64-sample period."""
    t = i % 64
    if t < 16:
        return 7 * t
    if t < 48:
        return 112 - 7 * (t - 16)
    return -112 + 7 * (t - 48)


# The 8-bit triangle's RMS in the 16-bit mix, at full volume and no pan.
TRIANGLE_RMS = math.sqrt(sum((256 * triangle(i)) ** 2 for i in range(64)) / 64)


def pan_7_gain(tone):
    """A card's gain for a voice at full volume and pan 7 (on the mono mix),
    from its 8-bit triangle tone's measurements."""
    return tone["rms"] / TRIANGLE_RMS


def stretch_sample(i, samples):
    """The stretch's sample i as the program computes it (C division
    truncates towards 0)."""
    loudness = 14 + i * 98 // samples
    return int(triangle(i) * loudness / 112)


def held_expected(seg, address, gain):
    """What a card that keeps sounding a stopped voice holds while the
    stopstart segment's voice stands at address: the stretch's sample there
    (8-bit, so times 256) at the card's gain for full volume at pan 7,
    and how far the fraction the position's read-back leaves out can move it
    (to the next sample), plus one bit."""
    i = address - seg["start"]
    here = stretch_sample(i, seg["samples"])
    after = stretch_sample(i + 1, seg["samples"])
    return 256 * gain * here, 256 * gain * abs(after - here) + 1



def stretch_rise_db(samples):
    """How much louder the stretch's last tenth is than its first, from the
    samples as the program computes them."""
    def value(i):
        return stretch_sample(i, samples)
    tenth = samples // 10
    first = rms([value(i) for i in range(tenth)])
    last = rms([value(i) for i in range(samples - tenth, samples)])
    return db(last) - db(first)


def ramp_steps_per_s(seg):
    return seg["increment"] / 8 ** seg["scale"] * FRAME_RATE


def expected(seg):
    """What the segment should measure as, from its line alone."""
    rate = sample_rate(seg["hz"])
    kind = seg["kind"]
    out = {"length_s": seg["ticks"] * TICK_S}
    if kind in ("tone", "bidi", "pan", "volume", "ramp", "ramploop", "rampstop", "reset"):
        out["pitch_hz"] = rate / seg.get("period", 64)
    if kind in ("forward", "reverse", "stopstart"):
        out["pitch_hz"] = rate / 64
    if kind in ("forward", "reverse"):
        out["length_s"] = seg["samples"] / rate
        rise = stretch_rise_db(seg["samples"])
        out["rise_db"] = rise if kind == "forward" else -rise
    if kind == "volume":
        out["step_db"] = -seg["step"] * VOLUME_STEP_DB
    if kind.startswith("ramp"):
        slope = ramp_steps_per_s(seg) * VOLUME_STEP_DB
        out["slope_db_s"] = -slope if seg["mode"] & 0x40 else slope
        span = (seg["high"] - seg["low"]) / ramp_steps_per_s(seg)
        if kind == "ramp":
            out["ramp_s"] = span
            swing = (seg["high"] - seg["low"]) * VOLUME_STEP_DB
            out["swing_db"] = -swing if seg["mode"] & 0x40 else swing
        elif kind == "ramploop":
            out["ramp_period_s"] = span * (2 if seg["mode"] & 0x10 else 1)
    return out


# --- Measuring.

def mono(left, right):
    return [(l + r) / 2 for l, r in zip(left, right)]


def rms(samples):
    if not samples:
        return 0.0
    return math.sqrt(sum(x * x for x in samples) / len(samples))


def db(value):
    return 20 * math.log10(value) if value > 0 else -200.0


def envelope_db(samples, block=BLOCK):
    return [db(rms(samples[i:i + block])) for i in range(0, len(samples) - block + 1, block)]


def first_sound(samples, begin, end, level=0):
    """The first sample in [begin, end) further than SOUND_LEVEL from level."""
    for i in range(max(0, begin), min(len(samples), end)):
        if abs(samples[i] - level) > SOUND_LEVEL:
            return i
    return None


def last_sound(samples, begin, end, level=0):
    for i in range(min(len(samples), end) - 1, max(0, begin) - 1, -1):
        if abs(samples[i] - level) > SOUND_LEVEL:
            return i
    return None


def pitch(samples):
    """Frequency from the rising zero crossings (interpolated) of the loud
    part: blocks within 30 dB of the loudest, so that neither silence nor a
    ramp's quietest stretch counts; intervals more than 10% off the median
    (a gap, a restart) are left out."""
    loudest = max((rms(samples[i:i + BLOCK]) for i in range(0, len(samples) - BLOCK + 1, BLOCK)),
                  default=0.0)
    intervals = []
    previous = None
    for b in range(0, len(samples) - BLOCK + 1, BLOCK):
        if rms(samples[b:b + BLOCK]) < loudest / 31.6:
            previous = None
            continue
        for i in range(max(b, 1), b + BLOCK):
            a, c = samples[i - 1], samples[i]
            if a < 0 <= c and c != a:
                at = i - 1 + (-a) / (c - a)
                if previous is not None:
                    intervals.append(at - previous)
                previous = at
    if len(intervals) < 4:
        return None
    median = sorted(intervals)[len(intervals) // 2]
    kept = [x for x in intervals if abs(x - median) < 0.1 * median]
    return CAPTURE_RATE * len(kept) / sum(kept)


def line_fit(xs, ys):
    n = len(xs)
    mx, my = sum(xs) / n, sum(ys) / n
    sxx = sum((x - mx) ** 2 for x in xs)
    if sxx == 0:
        return 0.0, my
    slope = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sxx
    return slope, my - slope * mx


def level_crossings(env, level, block_s):
    """Times (s) where the envelope rises through the level, interpolated."""
    times = []
    for i in range(1, len(env)):
        if env[i - 1] < level <= env[i]:
            times.append((i - 1 + (level - env[i - 1]) / (env[i] - env[i - 1])) * block_s)
    return times


class Capture:
    """A capture placed on the script's time line: each segment's onset is
    found near where the script puts it, and a straight line through the
    onsets (capture sample against tick) gives the capture's own clock, so
    a capture whose sound runs a little fast or slow against the PC's timer
    still lines up."""

    def __init__(self, path, results):
        self.left, self.right = read_capture(path)
        self.mix = mono(self.left, self.right)
        self.results = results
        self.path = path
        segments = results.segments
        first = first_sound(self.mix, 0, len(self.mix))
        if first is None:
            raise CheckFailure("%s holds no sound at all" % path)
        # First guess: the nominal clock from the first segment's onset.
        self.zero = first - segments[0]["at"] * TICK_S * CAPTURE_RATE
        self.per_tick = TICK_S * CAPTURE_RATE
        onsets = []
        search = int(0.3 * CAPTURE_RATE)
        for seg in segments:
            at = self.sample_at(seg["at"])
            onset = first_sound(self.mix, at - search, at + search)
            if onset is None:
                raise CheckFailure("%s: no sound where segment %d (%s) starts" % (path, seg["n"], seg["kind"]))
            onsets.append(onset)
        self.per_tick, self.zero = line_fit([seg["at"] for seg in segments], onsets)
        self.onsets = {seg["n"]: onset for seg, onset in zip(segments, onsets)}
        # the capture's clock against the PC's timer (1.0: in step)
        self.clock_ratio = self.per_tick / (TICK_S * CAPTURE_RATE)

    def sample_at(self, tick):
        return int(round(self.zero + tick * self.per_tick))

    def seconds(self, samples):
        """Capture samples as script seconds."""
        return samples / self.per_tick * TICK_S

    def measure(self, seg):
        """What the segment sounds like; times in script seconds, relative
        to where the script starts it."""
        start = self.sample_at(seg["at"])
        end = self.sample_at(seg["at"] + seg["ticks"])
        onset = self.onsets[seg["n"]]
        offset = last_sound(self.mix, onset, end + int(0.3 * CAPTURE_RATE))
        if seg["kind"] == "volume":
            # its quietest steps are below the output's last bit: measure
            # it to its end
            offset = onset + int(seg["ticks"] * self.per_tick) - 1
        m = {"start_s": self.seconds(onset - start), "length_s": self.seconds(offset + 1 - onset)}
        edge = int(EDGE_S * CAPTURE_RATE)
        inside = slice(onset + edge, offset - edge)
        m["pitch_hz"] = pitch(self.mix[inside])
        m["rms"] = rms(self.mix[inside])
        left, right = rms(self.left[inside]), rms(self.right[inside])
        m["balance_db"] = max(-99.0, min(99.0, db(left) - db(right)))
        env = envelope_db(self.mix[onset:offset + 1])
        m["envelope_db"] = env
        m["level_db"] = max(env)
        kind = seg["kind"]
        if kind in ("forward", "reverse"):
            tenth = (offset - onset) // 10
            m["rise_db"] = db(rms(self.mix[offset - tenth:offset])) - db(rms(self.mix[onset:onset + tenth]))
        if kind == "volume":
            every = seg["every"] * self.per_tick
            levels = []
            for k in range(seg["count"]):
                a = onset + int(k * every + 0.02 * CAPTURE_RATE)
                b = onset + int((k + 1) * every - 0.02 * CAPTURE_RATE)
                levels.append(db(rms(self.mix[a:b])))
            m["levels_db"] = levels
            # the steps above the 16-bit output's floor (66 dB down)
            audible = [v for v in levels[:-1] if v > levels[0] - 66]
            m["steps_db"] = [b - a for a, b in zip(audible, audible[1:])]
            # the last step sets volume 0
            a = onset + int((seg["count"] - 1) * every + 0.005 * CAPTURE_RATE)
            m["zero_level"] = max(abs(x) for x in self.mix[a:self.sample_at(seg["at"] + seg["ticks"])])
        if kind.startswith("ramp"):
            m.update(self.measure_ramp(seg, onset, offset))
        if kind == "stopstart":
            # While the voice stands the output holds still: at 0 on a card
            # that silences a stopped voice, at the sample where it stands
            # on one that keeps sounding it. The tone stops and starts again
            # where the output leaves that level.
            a = onset + int((seg["stop"] * self.per_tick) + 0.005 * CAPTURE_RATE)
            b = onset + int((seg["restart"] * self.per_tick) - 0.005 * CAPTURE_RATE)
            held = sorted(self.mix[a:b])[(b - a) // 2]
            m["held_dc"] = held
            m["held_level"] = max(abs(x - held) for x in self.mix[a:b])
            back = first_sound(self.mix, a, offset, held)
            m["restart_s"] = self.seconds(back - onset)
            m["stop_s"] = self.seconds(last_sound(self.mix, onset, b, held) + 1 - onset)
        return m

    def measure_ramp(self, seg, onset, offset):
        """Ramps move the volume in equal steps of the log scale, so the
        level in dB moves in a straight line; measured on 5 ms blocks."""
        block = BLOCK // 2
        block_s = self.seconds(block)
        env = envelope_db(self.mix[onset:offset + 1], block)
        out = {}
        kind = seg["kind"]
        top, bottom = max(env), min(env)
        xs, ys = [], []
        for i, v in enumerate(env):
            if bottom + 10 < v < top - 10:
                xs.append((i + 0.5) * block_s)
                ys.append(v)
        if kind in ("ramp", "rampstop") and len(xs) >= 3:
            # the first straight run only: the rise (or fall) of the ramp
            run_x, run_y = [xs[0]], [ys[0]]
            for x, y in zip(xs[1:], ys[1:]):
                if x - run_x[-1] > 1.5 * block_s:
                    break
                run_x.append(x)
                run_y.append(y)
            if len(run_x) >= 3:
                out["slope_db_s"], out["start_db"] = line_fit(run_x, run_y)
        if kind == "ramp":
            # the ramp ends where the level comes within 1 dB of where it
            # stays; the slope says how long that last dB took
            down = seg["mode"] & 0x40
            tail = env[int(0.8 * len(env)):]
            final = sorted(tail)[len(tail) // 2]
            if "start_db" in out:
                # from where the line says it began to where it stays
                out["swing_db"] = final - out.pop("start_db")
            mark = final + 1 if down else final - 1
            for i in range(1, len(env)):
                if ((env[i] <= mark) if down else (env[i] >= mark)) and out.get("slope_db_s"):
                    # between the centres of the blocks either side of the mark
                    between = (mark - env[i - 1]) / (env[i] - env[i - 1])
                    out["ramp_s"] = (i - 0.5 + between) * block_s + 1 / abs(out["slope_db_s"])
                    break
        elif kind == "ramploop":
            middle = (top + bottom) / 2
            # a sawtooth rises slowly and drops at once, forth and back it
            # rises and falls alike: once a period it rises through the middle
            rises = level_crossings(env, middle, block_s)
            if len(rises) >= 2:
                out["ramp_period_s"] = (rises[-1] - rises[0]) / (len(rises) - 1)
        elif kind == "rampstop":
            tick = TICK_S
            def level(t):
                i = int(round(t / block_s))
                return sum(env[i - 2:i + 3]) / 5
            # falling until the stop, held until the restart, falling again;
            # half a tick left out either side of each change
            stop, restart, end = seg["stop"], seg["restart"], seg["ticks"]
            out["before_db"] = level((stop - 0.5) * tick) - level(0.5 * tick)
            out["held_db"] = level((restart - 0.5) * tick) - level((stop + 0.5) * tick)
            out["after_db"] = level((end - 1.5) * tick) - level((restart + 1.5) * tick)
        return out

    def loudest_between(self, seg, following, margin_s):
        """Loudest sample of the gap from the segment's last tick to the
        following segment's first, margin_s in from either end."""
        margin = int(margin_s * CAPTURE_RATE)
        begin = self.sample_at(seg["at"] + seg["ticks"]) + margin
        end = self.sample_at(following["at"]) - margin
        return max((abs(x) for x in self.mix[begin:end]), default=0)

    def loudest_after(self, seg, tick, margin_s):
        """Loudest sample from margin_s after the segment's tick (counted
        from its own onset) to the end of the capture."""
        begin = self.onsets[seg["n"]] + int(tick * self.per_tick + margin_s * CAPTURE_RATE)
        return max((abs(x) for x in self.mix[begin:]), default=0)


def reading_expected(seg, tick):
    """Where a one-shot pass should be at the tick, in card addresses."""
    rate = sample_rate(seg["hz"])
    moved = rate * tick * TICK_S
    if seg["kind"] == "forward":
        return min(seg["start"] + moved, seg["end"])
    if seg["kind"] == "reverse":
        return max(seg["end"] - moved, seg["start"])
    if seg["kind"] == "stopstart":
        played = min(tick, seg["stop"]) + max(0, tick - seg["restart"])
        return seg["start"] + rate * played * TICK_S
    return None
