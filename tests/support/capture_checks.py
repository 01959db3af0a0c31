"""Checks on a capture of the card's sound (44,100 Hz, signed 16-bit stereo,
raw): the speech recording (8-bit unsigned) is found in it at the card's
playback rate, whole, with silence after it. Used on DOSBox's capture and
on the host's WAV output alike."""

import array
import math
import operator

from check_main import CheckFailure  # noqa: F401  (raised here; its users find it here too)

CAPTURE_RATE = 44100
# Frequency Control 594 (22,000 / 37) at 16 active voices: 594/1024 x 38,587 Hz.
EXPECTED_RATE = 594 / 1024 * 1_000_000 / (1.619695497 * 16)
RATE_TOLERANCE = 0.003          # of the rate, as found from the window positions
MIN_CORRELATION = 0.5
WINDOW = 2048                   # capture samples per correlation window
FINE_SEARCH = 600               # capture samples either side of the coarse guess
ENVELOPE_BLOCK = 441            # 10 ms
SILENCE_LEVEL = 64              # of 32,767
WINDOW_COUNT = 5


def read_capture(path):
    """Mono (left + right) / 2 samples."""
    samples = array.array("h")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    left, right = samples[0::2], samples[1::2]
    return [(l + r) / 2 for l, r in zip(left, right)]


def read_recording(path):
    with open(path, "rb") as f:
        return [b - 128 for b in f.read()]


def resample(recording, start, count, rate):
    """count samples of the recording played at rate, as captured, from
    recording sample start on (linear interpolation)."""
    step = rate / CAPTURE_RATE
    out = []
    last = len(recording) - 1
    for j in range(count):
        position = start + j * step
        i = int(position)
        if i >= last:
            out.append(float(recording[last]))
            continue
        frac = position - i
        out.append(recording[i] * (1 - frac) + recording[i + 1] * frac)
    return out


def envelope(samples, block):
    return [sum(abs(x) for x in samples[i:i + block]) / block
            for i in range(0, len(samples) - block + 1, block)]


def normalised(values):
    mean = sum(values) / len(values)
    centred = [v - mean for v in values]
    norm = math.sqrt(sum(v * v for v in centred)) or 1.0
    return [v / norm for v in centred]


def coarse_onset(capture, recording):
    """Capture sample where the recording starts, to within a block, by
    matching the 10 ms loudness envelopes."""
    played = resample(recording, 0, int(len(recording) * CAPTURE_RATE / EXPECTED_RATE),
                      EXPECTED_RATE)
    reference = normalised(envelope(played, ENVELOPE_BLOCK))
    captured = envelope(capture, ENVELOPE_BLOCK)
    n = len(reference)
    if len(captured) < n:
        raise CheckFailure("capture (%.1f s) is shorter than the speech" % (len(capture) / CAPTURE_RATE))
    best, best_offset = -2.0, 0
    for offset in range(len(captured) - n + 1):
        score = sum(map(operator.mul, reference, normalised(captured[offset:offset + n])))
        if score > best:
            best, best_offset = score, offset
    return best_offset * ENVELOPE_BLOCK


def best_match(capture, reference, low, high):
    """Lag in [low, high] where the capture matches the reference best, and
    the normalised cross-correlation there."""
    ref = normalised(reference)
    n = len(ref)
    low = max(0, low)
    high = min(len(capture) - n, high)
    best, best_lag = -2.0, low
    for lag in range(low, high + 1):
        segment = capture[lag:lag + n]
        mean = sum(segment) / n
        energy = sum((x - mean) ** 2 for x in segment)
        if energy <= 0:
            continue
        score = sum(map(operator.mul, ref, segment)) / math.sqrt(energy)
        if score > best:
            best, best_lag = score, lag
    return best_lag, best


def loudest_windows(recording):
    """Start of the loudest window (in recording samples) in each of
    WINDOW_COUNT equal parts of the recording, the last part included so a
    cut-off speech fails."""
    span = int(WINDOW * EXPECTED_RATE / CAPTURE_RATE)
    part = len(recording) // WINDOW_COUNT
    starts = []
    for k in range(WINDOW_COUNT):
        best, best_start = -1, None
        for start in range(k * part, (k + 1) * part - span, span // 2):
            energy = sum(x * x for x in recording[start:start + span])
            if energy > best:
                best, best_start = energy, start
        starts.append(best_start)
    return starts


def check_speech(capture_path, recording_path):
    """Finds the speech; returns what was seen. Raises CheckFailure."""
    capture = read_capture(capture_path)
    recording = read_recording(recording_path)
    onset = coarse_onset(capture, recording)
    found = []
    for start in loudest_windows(recording):
        expected = onset + int(start * CAPTURE_RATE / EXPECTED_RATE)
        reference = resample(recording, start, WINDOW, EXPECTED_RATE)
        lag, score = best_match(capture, reference, expected - FINE_SEARCH, expected + FINE_SEARCH)
        found.append((start, lag, score))
    report = {
        "onset_s": onset / CAPTURE_RATE,
        "capture_s": len(capture) / CAPTURE_RATE,
        "windows": [(round(s / 22000, 2), round(c, 3)) for s, _, c in found],
    }
    weak = [w for w in found if w[2] < MIN_CORRELATION]
    if weak:
        raise CheckFailure("speech not found in the capture: correlation %s (need > %.1f); %s"
                           % ([round(w[2], 3) for w in weak], MIN_CORRELATION, report))

    # Playback rate from where the windows lie: a least-squares line through
    # (recording sample, capture sample).
    xs = [s for s, _, _ in found]
    ys = [c for _, c, _ in found]
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    slope = (sum((x - mx) * (y - my) for x, y in zip(xs, ys))
             / sum((x - mx) ** 2 for x in xs))
    rate = CAPTURE_RATE / slope
    report["rate_hz"] = round(rate, 1)
    if abs(rate - EXPECTED_RATE) > RATE_TOLERANCE * EXPECTED_RATE:
        raise CheckFailure("speech played at %.1f Hz, not %.1f Hz; %s" % (rate, EXPECTED_RATE, report))

    # Where the recording starts, from the windows, and where it ends.
    start_sample = my - mx * slope
    end_sample = int(start_sample + len(recording) * slope)
    report["speech_start_s"] = round(start_sample / CAPTURE_RATE, 2)
    report["speech_end_s"] = round(end_sample / CAPTURE_RATE, 2)
    tail = capture[end_sample + ENVELOPE_BLOCK:]
    if len(tail) < CAPTURE_RATE // 5:
        raise CheckFailure("capture ends %.2f s after the speech; no silence seen after it; %s"
                           % (len(tail) / CAPTURE_RATE, report))
    loudest = max(abs(x) for x in tail)
    report["after_s"] = round(len(tail) / CAPTURE_RATE, 2)
    if loudest > SILENCE_LEVEL:
        raise CheckFailure("sound after the speech: level %d (silence is <= %d); %s"
                           % (loudest, SILENCE_LEVEL, report))
    return report


def check_silent(capture_path):
    capture = read_capture(capture_path)
    loudest = max((abs(x) for x in capture), default=0)
    if loudest > SILENCE_LEVEL:
        raise CheckFailure("sound in the capture: level %d (silence is <= %d)" % (loudest, SILENCE_LEVEL))
    return {"capture_s": round(len(capture) / CAPTURE_RATE, 2), "loudest": loudest}
