"""What a recording of a card's line out does to its sound, simulated: the
sound resampled to another rate with a little clock drift, made quieter,
high-passed as an input that blocks DC does, and noise added; and the WAV
files the tests hand the kit's reader."""

import math
import struct

import numpy as np


def resample(x, rate, out_rate, drift_ppm):
    """x (frames, channels) at rate to out_rate, the recorder's clock
    drift_ppm fast: windowed-sinc interpolation, 32 taps a side."""
    step = rate / out_rate * (1 + drift_ppm * 1e-6)
    count = int((len(x) - 40) / step)
    cutoff = 0.95 * min(rate, out_rate) / 2 / rate   # of the input's rate
    taps = np.arange(-31, 33)
    out = np.zeros((count, x.shape[1]))
    padded = np.concatenate((np.zeros((32, x.shape[1])), x, np.zeros((40, x.shape[1]))))
    for first in range(0, count, 65536):
        j = np.arange(first, min(count, first + 65536))
        position = j * step
        base = np.floor(position).astype(np.int64)
        offset = taps[None, :] - (position - base)[:, None]
        weights = 2 * cutoff * np.sinc(2 * cutoff * offset) * (0.5 + 0.5 * np.cos(np.pi * offset / 32))
        index = base[:, None] + taps[None, :] + 32
        for c in range(x.shape[1]):
            out[j, c] = np.sum(padded[index, c] * weights, axis=1)
    return out


def high_pass(x, rate, hz):
    """A first-order high-pass (a coupling capacitor), in the frequency domain."""
    size = 1 << int(math.ceil(math.log2(2 * len(x))))
    f = np.fft.rfftfreq(size, 1 / rate)
    response = (1j * f / hz) / (1 + 1j * f / hz)
    return np.fft.irfft(np.fft.rfft(x, size, axis=0) * response[:, None], size, axis=0)[:len(x)]


def recording_chain(x, rate, out_rate=48000, gain_db=-12.0, high_pass_hz=20.0, noise_dbfs=-80.0,
                    drift_ppm=100.0, seed=29):
    """The card's sound x (frames, channels, full scale 1) as a recorder at
    out_rate would hold it."""
    y = resample(x, rate, out_rate, drift_ppm) * 10 ** (gain_db / 20)
    y = high_pass(y, out_rate, high_pass_hz)
    noise = np.random.default_rng(seed).standard_normal(y.shape) * 10 ** (noise_dbfs / 20)
    return y + noise


def read_wav16(path):
    """A 16-bit PCM WAV as (frames, channels) floats and its rate."""
    import wave
    with wave.open(path, "rb") as w:
        channels, rate = w.getnchannels(), w.getframerate()
        data = np.frombuffer(w.readframes(w.getnframes()), "<i2") / 32768.0
    return data.reshape(-1, channels), rate


def write_wav(path, x, rate, floating=False, bits=16):
    """x (frames, channels) as 16 or 24-bit PCM (rounded, clipped) or 32-bit
    float."""
    channels = x.shape[1]
    if floating:
        body = x.astype("<f4").tobytes()
        kind, bits = 3, 32
    elif bits == 24:
        value = np.clip(np.round(x * (1 << 23)), -(1 << 23), (1 << 23) - 1).astype("<i4")
        body = value.view(np.uint8).reshape(-1, 4)[:, :3].tobytes()
        kind = 1
    else:
        body = np.clip(np.round(x * 32768), -32768, 32767).astype("<i2").tobytes()
        kind, bits = 1, 16
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", kind, channels, rate, rate * block, block, bits)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(body)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(body)) + body)
