"""The checks on a GUSEXER run: its results file, its sound against the
script's arithmetic (on any card, within that card's tolerances), and one
card's measurements against another's (an emulator's against the emulated
PC's). Where an emulator's card does what the real card does not, the
check that shows it is reported as such. Failures are collected, so a run
reports every one of them at once."""

import math

import exercise_sound as es


class Checks:
    def __init__(self, name):
        self.name = name
        self.failures = []
        self.known = []
        self.count = 0

    def expect(self, ok, what):
        self.count += 1
        if not ok:
            self.failures.append(what)

    def near(self, seen, wanted, tolerance, what, relative=False):
        if seen is None:
            self.expect(False, "%s: not measured (wanted %.5g)" % (what, wanted))
            return
        allowed = tolerance * abs(wanted) if relative else tolerance
        self.expect(abs(seen - wanted) <= allowed,
                    "%s: %.5g, wanted %.5g within %.3g%s" % (what, seen, wanted, tolerance,
                                                             " (relative)" if relative else ""))

    def known_fault(self, text):
        if text not in self.known:
            self.known.append(text)

    def report(self):
        for text in self.known:
            print("known: %s" % text)
        for text in self.failures:
            print("FAIL: %s" % text)
        if self.failures:
            print("%d of %d checks failed (%s)" % (len(self.failures), self.count, self.name))
            return 1
        print("PASS: %d checks (%s)" % (self.count, self.name))
        return 0


def label(seg):
    return "segment %d (%s)" % (seg["n"], seg["kind"])


def check_results_file(checks, results):
    """What the program read back from the card, whichever card it ran on."""
    h = results.header
    checks.expect((h["card"], h["base"], h["memory"], h["voices"], h["divisor"]) == (1, 0x240, 1024, 16, 37),
                  "header: %s, wanted a 1024 KiB card at 0x240 reset to 16 voices, divisor 37" % h)
    checks.expect(len(results.memory) == 4, "memory round trips: %d banks, wanted 4" % len(results.memory))
    for m in results.memory:
        word = m["word"]
        checks.expect((m["read16"], m["low"], m["high"], m["read8"]) == (word, word & 0xFF, word >> 8, m["byte"]),
                      "bank %d: word 0x%X at the bank's last even address read back as 0x%X, its bytes "
                      "0x%X 0x%X; byte 0x%X read back as 0x%X"
                      % (m["bank"], word, m["read16"], m["low"], m["high"], m["byte"], m["read8"]))
    # The script covers what the checks below and the comparison rely on.
    segs = results.segments
    covered = {seg["kind"] for seg in segs}
    wanted = {"tone", "bidi", "forward", "reverse", "pan", "volume", "ramp", "ramploop", "rampstop",
              "stopstart", "reset"}
    checks.expect(covered >= wanted, "the script lacks %s" % sorted(wanted - covered))
    checks.expect({seg["bits"] for seg in segs if seg["kind"] == "tone"} == {8, 16}
                  and {seg["pan"] for seg in segs if seg["kind"] == "pan"} == {0, 7, 15}
                  and {seg["scale"] for seg in segs if seg["kind"] == "ramp"} == {0, 1, 2, 3}
                  and {seg["mode"] & 0x40 for seg in segs if seg["kind"] == "ramp"} == {0, 0x40},
                  "the script's tones, pans or ramps do not cover 8 and 16 bits, pan 0, 7 and 15, "
                  "all four ramp scales, up and down")
    for seg in segs:
        n = seg["n"]
        if seg["kind"] == "tone":
            for tick, address in results.positions.get(n, []):
                checks.expect(seg["start"] <= address < seg["end"],
                              "%s: position 0x%X at tick %d is outside its loop 0x%X..0x%X (in its bank)"
                              % (label(seg), address, tick, seg["start"], seg["end"]))
        if seg["kind"] in ("forward", "reverse"):
            final = seg["end"] if seg["kind"] == "forward" else seg["start"]
            tick, address = results.positions[n][-1]
            checks.expect(address == final, "%s: after the pass the voice stands at 0x%X, wanted 0x%X"
                          % (label(seg), address, final))
            control = results.controls[n]["voice"]
            checks.expect(control & 0x01, "%s: Voice Control 0x%X after the pass: not stopped" % (label(seg), control))
        if seg["kind"] == "stopstart":
            readings = dict(results.positions[n])
            held = readings[seg["stop"] + 1], readings[seg["restart"] - 1]
            checks.expect(held[0] == held[1], "%s: the stopped voice moved: 0x%X, then 0x%X" % ((label(seg),) + held))
        if seg["kind"] == "reset":
            c = results.controls[n]
            checks.expect(c["voice"] & 0x03 == 0x03 and c["ramp"] & 0x03 == 0x03,
                          "%s: after GusReset(0) Voice Control 0x%X, Volume Control 0x%X: not both stopped"
                          % (label(seg), c["voice"], c["ramp"]))


# Tolerances of the host's run against the script, and why.
HOST = {
    # The WAV is rendered in step with the PC's timer.
    "clock": 1e-4,
    # The program polls the tick count in 1 ms waits: a start lands up to
    # 1 ms after its tick, and a stop too.
    "start_s": 0.0015,
    "length_s": 0.003,
    # Zero crossings over half a second resolve far better than this; the
    # rest is room for interpolation and the resampler.
    "pitch": 0.001,
    "pass_length_s": 0.002,
    "rise_db": 0.3,
    "step_db": 0.1,
    # A line through 5 ms blocks of the level; a ramp's end found between
    # two blocks' centres.
    "slope": 0.02,
    "ramp_length_s": 0.004,
    "swing_db": 0.5,
    "period": 0.02,
    "held_db": 0.2,
    # A reading and the start are each up to 1 ms after their ticks.
    "position_s": 0.0015,
    # The reset comes up to 1 ms after its tick; the resampler rings a
    # little longer.
    "silence_after_s": 0.003,
    # Volume steps are checked down to the output's floor.
    "steps_down_to_db": 66,
    # Left against right of a tone at pan 7: the same samples on both sides.
    "balance_db": 0.05,
    # A card's gain for a full-volume voice at pan 7 is taken from its 22,050 Hz
    # tone's RMS over 0.49 s; the held sample is checked against it.
    "held_gain": 0.01,
}


def held_sample_check(checks, seg, results, m, gain, tolerance, what):
    """A card that keeps sounding a stopped voice, as the real card does,
    holds the sample where the voice stands. Returns False if the card held
    nothing instead (the voice silenced), for the caller to judge."""
    address = dict(results.positions[seg["n"]])[seg["stop"] + 1]
    wanted, slack = es.held_expected(seg, address, gain)
    checks.expect(m["held_level"] <= es.SOUND_LEVEL,
                  "%s: the output moved by %d while the voice stood" % (what, m["held_level"]))
    if abs(m["held_dc"]) <= es.SOUND_LEVEL < abs(wanted) - slack:
        return False
    checks.near(m["held_dc"], wanted, slack + tolerance * abs(wanted),
                "%s: the level held while stopped, the sample at 0x%X at the card's gain" % (what, address))
    return True


def check_against_script(checks, results, capture, measured, t, card="host"):
    """One card's run against the script's own numbers, within t (HOST, or
    an emulator's table). The emulators' own faults, as the sources show
    them, are reported as such."""
    checks.near(capture.clock_ratio, 1.0, t["clock"], "%s: the capture's clock against the PC's timer" % card)
    gain = es.pan_7_gain(measured[2])  # segment 2: the 8-bit tone at 22,050 Hz
    pans = {}
    for seg in results.segments:
        e = es.expected(seg)
        m = measured[seg["n"]]
        what = label(seg)
        kind = seg["kind"]
        checks.near(m["start_s"], 0.0, t["start_s"], what + ": start against the script (s)")
        if kind in ("forward", "reverse"):
            checks.near(m["length_s"], e["length_s"], t["pass_length_s"], what + ": length of the pass (s)")
            checks.near(m["rise_db"], e["rise_db"], t["rise_db"], what + ": last tenth against first (dB)")
        elif kind == "stopstart":
            checks.near(m["stop_s"], seg["stop"] * es.TICK_S, t["length_s"], what + ": stop (s)")
            checks.near(m["restart_s"], seg["restart"] * es.TICK_S, t["length_s"], what + ": restart (s)")
            if not held_sample_check(checks, seg, results, m, gain, t["held_gain"], what):
                if card == "dosbox":
                    checks.known_fault(DOSBOX_FAULTS["stopped-voice"])
                else:
                    checks.expect(False, "%s: the stopped voice went silent; the card keeps sounding it" % what)
        elif kind != "volume":  # its last steps are below the output's last bit
            checks.near(m["length_s"], e["length_s"], t["length_s"], what + ": length (s)")
        if "pitch_hz" in e:
            checks.near(m["pitch_hz"], e["pitch_hz"], t["pitch"], what + ": pitch (Hz)", relative=True)
        if kind == "volume":
            checks.expect(len(m["steps_db"]) >= 10, "%s: %d steps above the floor, wanted 10 or more"
                          % (what, len(m["steps_db"])))
            for k, step in enumerate(m["steps_db"]):
                if m["levels_db"][k + 1] > m["levels_db"][0] - t["steps_down_to_db"]:
                    checks.near(step, e["step_db"], t["step_db"], "%s: step %d (dB)" % (what, k + 1))
            checks.expect(m["zero_level"] <= es.SOUND_LEVEL, "%s: sound at volume 0: level %d"
                          % (what, m["zero_level"]))
        if kind == "ramp":
            checks.near(m.get("slope_db_s"), e["slope_db_s"], t["slope"], what + ": slope (dB/s)", relative=True)
            checks.near(m.get("ramp_s"), e["ramp_s"], t["ramp_length_s"], what + ": ramp length (s)")
            checks.near(m.get("swing_db"), e["swing_db"], t["swing_db"], what + ": level from start to end (dB)")
        if kind == "ramploop":
            checks.near(m.get("ramp_period_s"), e["ramp_period_s"], t["period"], what + ": ramp period (s)",
                        relative=True)
        if kind == "rampstop":
            before = e["slope_db_s"] * (seg["stop"] - 1) * es.TICK_S
            after = e["slope_db_s"] * (seg["ticks"] - 3 - seg["restart"]) * es.TICK_S
            checks.near(m["before_db"], before, 0.05 * abs(before), what + ": fall before the stop (dB)")
            checks.near(m["held_db"], 0.0, t["held_db"], what + ": level while the ramp stands (dB)")
            checks.near(m["after_db"], after, 0.05 * abs(after), what + ": fall after the restart (dB)")
        if kind == "pan":
            pans[seg["pan"]] = m["balance_db"]
        if kind == "reset":
            loudest = capture.loudest_after(seg, seg["ticks"], t["silence_after_s"])
            checks.expect(loudest <= es.SOUND_LEVEL,
                          "%s: sound after GusReset(0): level %d" % (what, loudest))
        for tick, address in results.positions.get(seg["n"], []):
            wanted = es.reading_expected(seg, tick)
            if wanted is None:
                continue
            rate = es.sample_rate(seg["hz"])
            checks.near(address, wanted, t["position_s"] * rate, "%s: position at tick %d" % (what, tick))
    # Nothing sounds between segments: every voice goes to volume 0 before
    # it stops, so it adds nothing where it stands.
    margin_s = t["start_s"] + t["silence_after_s"]
    for seg, following in zip(results.segments, results.segments[1:]):
        loudest = capture.loudest_between(seg, following, margin_s)
        checks.expect(loudest <= es.SOUND_LEVEL, "%s: sound in the gap before segment %d: level %d"
                      % (label(seg), following["n"], loudest))
    # A reset sets 14 voices (DOSBox-X and MAME do, and the card model):
    # Active Voices reads 0xED in reset, though 32 were set before it.
    in_reset = results.in_reset["voices"] if results.in_reset else None
    if card == "dosbox" and in_reset != 0xED:
        checks.known_fault(DOSBOX_FAULTS["reset-count"] % (in_reset or 0))
    else:
        checks.expect(in_reset == 0xED, "Active Voices read in reset after 32 voices: %s, wanted 0xED (14)"
                      % (hex(in_reset) if in_reset is not None else "no reading"))
    # The pan law is each card's choice; the ends are not.
    if card == "dosbox-x":
        checks.known_fault(DOSBOX_X_NOT_SEEN["mono"])
    elif card == "dosbox" and abs(pans.get(0, 99)) < 1 and abs(pans.get(15, 99)) < 1:
        checks.known_fault(DOSBOX_FAULTS["pan-ends"])
    else:
        checks.expect(pans.get(0, 0) > 60 and pans.get(15, 0) < -60 and abs(pans.get(7, 99)) < 1.5,
                      "balance (left minus right, dB) at pan 0, 7, 15: %s; wanted one side silent at the ends "
                      "and pan 7 within 1.5 dB of the centre" % pans)
    if card == "host":
        checks.near(pans.get(7), documented_balance_db(7), t["balance_db"],
                    "balance (left minus right, dB) at pan 7, by the documented pan law")


# Tolerances of DOSBox's run, against the script and the emulated PC's, and why.
DOSBOX = {
    # The capture is DOSBox's own, with no sound device (tests/support/
    # dosbox_run.py), and DOSBox-X's is the count of samples it made: both
    # are the emulated time, in step with the PC's timer, on an idle or a
    # busy host alike (with stress-ng --cpu 15 beside, onsets and lengths
    # within 0.1 ms of a quieter host's).
    "clock": 1e-4,
    # Their mixers make the card's sound 1 ms at a time, and the program
    # polls the tick count in 1 ms waits: onsets came within 0.9 ms of the
    # script, a 0.55 s tone's length within 1.3 ms.
    "start_s": 0.003,
    "length_s": 0.005,
    # DOSBox truncates each voice's step to its fixed point at its own
    # output rate: 0.19% flat at Frequency Control 297, less above.
    "pitch": 0.003,
    # A pass's length and its envelope's ends, as the host's, and a 1 ms
    # block of the mixer on top.
    "pass_length_s": 0.004,
    "rise_db": 0.3,
    # DOSBox's volume table holds integer gains of at most 8,192: at -48 dB
    # a gain is about 32, and a 6 dB step below that is up to 0.5 dB off.
    "step_db": 0.2,
    "steps_down_to_db": 48,
    # Each segment's loudest 10 ms against the card's 22,050 Hz tone, and
    # the envelopes block by block: the pan laws differ by 0.3 dB at pan
    # 7, and DOSBox's integer gains are coarse at low levels.
    "level_db": 1.0,
    "envelope_db": 1.0,
    "slope": 0.03,
    "ramp_length_s": 0.015,
    # At -60 dB DOSBox's integer volume table is a step of 1 in 8.
    "swing_db": 1.5,
    "period": 0.03,
    "held_db": 0.3,
    # Readings come from the card's state as last mixed (see above).
    "position_s": 0.01,
    "silence_after_s": 0.02,
    # The gain from the tone's RMS, the held level against it.
    "held_gain": 0.03,
}

# Tolerances of DOSBox-X's run, against the script and the emulated PC's:
# DOSBox's, but for the quietest levels.
DOSBOX_X = dict(DOSBOX)
# DOSBox-X's integer gains are taken down again by its pan table (about 5.5
# and 6.6 dB at pan 7): at -60 dB they are 4 and 3 where 4.4 and 3.8
# would be right, 1.4 dB low on the mix before its products are truncated;
# runs measured the ramps' low end 1.8 to 2.0 dB low.
DOSBOX_X["swing_db"] = 2.5

TOLERANCES = {"dosbox": DOSBOX, "dosbox-x": DOSBOX_X}


# Where DOSBox 0.74 is wrong about the card, as the tests found: the check
# that shows it is reported, not failed.
DOSBOX_FAULTS = {
    "pan-ends": "DOSBox 0.74: pan positions 0 and 15 play at full level on both sides: DOSBox's pan table "
                "holds no attenuation, where it should hold silence, for the far side at either end, so "
                "'hard left' and 'hard right' come out as a centre 3 dB louder; on the card 0 is full left "
                "and 15 full right",
    "reset-count": "DOSBox 0.74: Active Voices reads 0x%X with the chip held in reset after 32 voices were set, "
                   "not 0xED: a reset sets 14 voices in DOSBox-X and MAME, as in the card model",
    "stopped-voice": "DOSBox 0.74: a stopped voice is silent. The card keeps sounding the sample where a "
                     "stopped voice stands, at its volume and pan (DOSBox-X's source notes it as heard on "
                     "real cards, and DOSBox-X and the card model hold it); GUSEXER's volume goes to 0 "
                     "before every stop, so only the stop-and-start segment shows it",
}

# What the DOSBox-X run cannot show: reported, not failed.
DOSBOX_X_NOT_SEEN = {
    "mono": "DOSBox-X: the emulators package hands over one channel, so left/right balance is not "
            "measured on it",
}


# The card's pan law for its GF1 mode as its documentation gives it: a side
# whose far end is p positions away is attenuated by 128 x log2(15 / p)
# units of the log volume scale (256 units to the octave), silent at p = 0.
def documented_pan_gain(from_far_end):
    if from_far_end == 0:
        return 0.0
    return 2 ** (-128 * math.log2(15 / from_far_end) / 256)


def documented_balance_db(pan):
    """Left minus right (dB) at pan 1..14 by the documented law."""
    return 20 * math.log10(documented_pan_gain(15 - pan) / documented_pan_gain(pan))


DOCUMENTED_PAN_7 = (documented_pan_gain(8) + documented_pan_gain(7)) / 2  # pan 7 on the mono mix

# Each card's pan law as the mono mix shows it: a voice at pan 0 or 15
# against one at pan 7 (dB), and where that comes from. The card model is
# measured against the documented law; each emulator's law is its own.
PAN_ENDS_AGAINST_PAN_7_DB = {
    "host": (20 * math.log10(0.5 / DOCUMENTED_PAN_7),
             "the documented pan law, each side 128 x log2(15 / p) units of the log volume scale down, p "
             "from that side's far end"),
    "dosbox-x": (0.0, "DOSBox-X's own law: its default table, twice the documented attenuations in dB (5.46 "
                      "and 6.62 dB at pan 7), whose two sides at pan 7 sum to one side at an end"),
    "dosbox": (3.0, "DOSBox 0.74's own law: the documented table (its entry for 0 aside) applied on another "
                    "scale, so both sides play at full level at either end (its pan-ends fault) and the "
                    "pan 7 3 dB below them, as its runs measure"),
}
PAN_ENDS_TOLERANCE_DB = 0.3


def check_pan_law(checks, results, measured, name):
    """The levels of the pan segments on the mono mix, against the card's law."""
    level = {seg["pan"]: es.db(measured[seg["n"]]["rms"]) for seg in results.segments if seg["kind"] == "pan"}
    wanted, law = PAN_ENDS_AGAINST_PAN_7_DB[name]
    for end in (0, 15):
        checks.near(level[end] - level[7], wanted, PAN_ENDS_TOLERANCE_DB,
                    "%s: pan %d against pan 7 on the mono mix (dB), by %s" % (name, end, law))


def compare_cards(checks, results, captures, measured, reference, other, t):
    """other's measurements against reference's, segment by segment, within t."""
    ref, oth = measured[reference], measured[other]
    checks.near(captures[other].clock_ratio, captures[reference].clock_ratio, t["clock"],
                "clock of %s's capture against %s's" % (other, reference))
    base = {name: ms[2]["level_db"] for name, ms in measured.items()}  # segment 2: the 8-bit tone at 22,050
    pans = {}
    for seg in results.segments:
        n, kind = seg["n"], seg["kind"]
        r, o = ref[n], oth[n]
        what = "%s: %s against %s" % (label(seg), other, reference)
        checks.near(o["start_s"], r["start_s"], t["start_s"], what + ", start (s)")
        if kind == "stopstart":
            checks.near(o["stop_s"], r["stop_s"], t["length_s"], what + ", stop (s)")
            checks.near(o["restart_s"], r["restart_s"], t["length_s"], what + ", restart (s)")
            checks.expect(o["held_level"] <= es.SOUND_LEVEL,
                          "%s: the output moved by %d while the voice stood" % (what, o["held_level"]))
            # Both hold the sample where the voice stands, or the other is DOSBox 0.74.
            held = [abs(x["held_dc"]) > es.SOUND_LEVEL for x in (r, o)]
            if held[0] and not held[1] and other == "dosbox":
                checks.known_fault(DOSBOX_FAULTS["stopped-voice"])
            else:
                checks.expect(held[0] == held[1], "%s: the level held while stopped: %d on %s, %d on %s"
                              % (what, o["held_dc"], other, r["held_dc"], reference))
        elif kind != "volume":
            tolerance = t["pass_length_s"] if kind in ("forward", "reverse") else t["length_s"]
            checks.near(o["length_s"], r["length_s"], tolerance, what + ", length (s)")
        if r.get("pitch_hz"):
            checks.near(o["pitch_hz"], r["pitch_hz"], t["pitch"], what + ", pitch (Hz)", relative=True)
        if kind != "pan" or seg["pan"] == 7:
            checks.near(o["level_db"] - base[other], r["level_db"] - base[reference], t["level_db"],
                        what + ", level against the 22,050 Hz tone (dB)")
            # The envelopes block by block, each from its own onset, where
            # the reference is within 40 dB of its loudest.
            top = max(r["envelope_db"])
            diffs = sorted(abs((b - base[other]) - (a - base[reference]))
                           for a, b in zip(r["envelope_db"], o["envelope_db"]) if a > top - 40)
            checks.near(diffs[len(diffs) // 2], 0.0, t["envelope_db"],
                        what + ", median difference of the 10 ms envelopes (dB)")
        if kind in ("forward", "reverse"):
            checks.near(o["rise_db"], r["rise_db"], t["rise_db"], what + ", last tenth against first (dB)")
        if kind == "volume":
            for k, (a, b) in enumerate(zip(o["steps_db"], r["steps_db"])):
                if r["levels_db"][k + 1] > r["levels_db"][0] - t["steps_down_to_db"]:
                    checks.near(a, b, t["step_db"], "%s, step %d (dB)" % (what, k + 1))
            checks.expect(o["zero_level"] <= es.SOUND_LEVEL, "%s: sound at volume 0: level %d"
                          % (what, o["zero_level"]))
        if kind == "ramp":
            checks.near(o.get("slope_db_s"), r.get("slope_db_s"), t["slope"], what + ", slope (dB/s)", relative=True)
            checks.near(o.get("ramp_s"), r.get("ramp_s"), t["ramp_length_s"], what + ", ramp length (s)")
            checks.near(o.get("swing_db"), r.get("swing_db"), t["swing_db"], what + ", level from start to end (dB)")
        if kind == "ramploop":
            checks.near(o.get("ramp_period_s"), r.get("ramp_period_s"), t["period"], what + ", period (s)",
                        relative=True)
        if kind == "rampstop":
            for key in ("before_db", "after_db"):
                checks.near(o[key], r[key], 0.05 * abs(r[key]), "%s, %s" % (what, key))
            checks.near(o["held_db"], r["held_db"], t["held_db"], what + ", held (dB)")
        if kind == "pan":
            pans[seg["pan"]] = (r["balance_db"], o["balance_db"])
        if kind == "reset":
            loudest = captures[other].loudest_after(seg, seg["ticks"], t["silence_after_s"])
            checks.expect(loudest <= es.SOUND_LEVEL, "%s: sound after GusReset(0): level %d" % (what, loudest))
    # Balance by order only: the emulators' pan laws differ.
    for name, index in ((reference, 0), (other, 1)):
        if name == "dosbox-x":
            checks.known_fault(DOSBOX_X_NOT_SEEN["mono"])
            continue
        left, middle, right = (pans[p][index] for p in (0, 7, 15))
        ordered = left > middle > right
        if not ordered and name == "dosbox" and abs(left) < 1 and abs(right) < 1:
            checks.known_fault(DOSBOX_FAULTS["pan-ends"])
            continue
        checks.expect(ordered, "%s: balance (left minus right, dB) at pan 0, 7, 15 is %.2f, %.2f, %.2f: "
                      "not hard left > pan 7 > hard right" % (name, left, middle, right))
    for name in (reference, other):
        check_pan_law(checks, captures[name].results, measured[name], name)
    # The readings, position by position.
    other_results = captures[other].results
    for seg in results.segments:
        rate = es.sample_rate(seg["hz"]) if "hz" in seg else 0
        mine = results.positions.get(seg["n"], [])
        theirs = other_results.positions.get(seg["n"], [])
        if seg["kind"] == "tone":
            continue  # a loop's position says nothing across cards; the bounds are checked per run
        for (tick, a), (_, b) in zip(mine, theirs):
            checks.near(b, a, t["position_s"] * rate, "%s: position at tick %d, %s against %s"
                        % (label(seg), tick, other, reference))
    for n, c in results.controls.items():
        o = other_results.controls.get(n)
        checks.expect(o == c, "segment %d: control bytes %s on %s, %s on %s" % (n, o, other, c, reference))


def table(results, measured):
    """A text table of each card's measurements, segment by segment."""
    names = list(measured)
    head = ["n", "kind", "what", "script pitch Hz", "script length s", "script envelope"]
    for name in names:
        head += ["%s start ms" % name, "%s pitch Hz" % name, "%s length s" % name, "%s envelope" % name,
                 "%s balance dB" % name]
    rows = [head]
    for seg in results.segments:
        n = seg["n"]
        what = {"tone": "%d-bit %d Hz" % (seg.get("bits", 8), seg.get("hz", 0)),
                "pan": "pan %d" % seg.get("pan", 7),
                "ramp": "s%d i%d %s" % (seg.get("scale", 0), seg.get("increment", 0),
                                        "down" if seg.get("mode", 0) & 0x40 else "up"),
                "ramploop": "s%d i%d %s" % (seg.get("scale", 0), seg.get("increment", 0),
                                            "bidi" if seg.get("mode", 0) & 0x10 else "loop"),
                "rampstop": "s%d i%d stop 4 restart 8" % (seg.get("scale", 0), seg.get("increment", 0))}.get(
                    seg["kind"], "%d Hz" % seg.get("hz", 0))
        e = es.expected(seg)
        envelope = ""
        if "step_db" in e:
            envelope = "steps %.2f dB" % e["step_db"]
        elif "ramp_s" in e:
            envelope = "%.0f dB/s, %.3f s" % (e["slope_db_s"], e["ramp_s"])
        elif "ramp_period_s" in e:
            envelope = "period %.3f s" % e["ramp_period_s"]
        elif seg["kind"] == "rampstop":
            envelope = "%.1f/0/%.1f dB" % (e["slope_db_s"] * (seg["stop"] - 1) * es.TICK_S,
                                           e["slope_db_s"] * (seg["ticks"] - 3 - seg["restart"]) * es.TICK_S)
        elif "rise_db" in e:
            envelope = "rise %.1f dB" % e["rise_db"]
        elif seg["kind"] == "stopstart":
            envelope = "stop %.3f, restart %.3f s" % (seg["stop"] * es.TICK_S, seg["restart"] * es.TICK_S)
        row = [str(n), seg["kind"], what, "%.2f" % e["pitch_hz"] if "pitch_hz" in e else "-",
               "%.4f" % e["length_s"], envelope]
        for name in names:
            m = measured[name][n]
            envelope = "%.1f dB" % m["level_db"]
            if "steps_db" in m:
                envelope = "steps %.2f dB" % (sum(m["steps_db"]) / len(m["steps_db"]))
            elif "slope_db_s" in m and seg["kind"] == "ramp":
                envelope = "%.0f dB/s, %.3f s" % (m["slope_db_s"], m.get("ramp_s") or 0)
            elif "ramp_period_s" in m:
                envelope = "period %.3f s" % m["ramp_period_s"]
            elif "held_db" in m:
                envelope = "%.1f/%.2f/%.1f dB" % (m["before_db"], m["held_db"], m["after_db"])
            elif "rise_db" in m:
                envelope = "rise %.1f dB" % m["rise_db"]
            elif "stop_s" in m:
                envelope = "stop %.3f, restart %.3f s" % (m["stop_s"], m["restart_s"])
            row += ["%+.1f" % (1000 * m["start_s"]), "%.2f" % m["pitch_hz"] if m.get("pitch_hz") else "-",
                    "%.4f" % m["length_s"], envelope, "%.2f" % m["balance_db"]]
        rows.append(row)
    widths = [max(len(r[i]) for r in rows) for i in range(len(head))]
    lines = ["| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |" for r in rows]
    lines.insert(1, "|" + "|".join("-" * (w + 2) for w in widths) + "|")
    return "\n".join(lines)
