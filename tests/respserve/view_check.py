#!/usr/bin/env python3
"""Judges the curves that the channel pages drew, as read back from their
charts, against a StationXML document of the same channels, with the
evaluator written apart from respbuild (tests/respbuild/evaluate.py):

- every channel of the document with a response was drawn (one with a
  polynomial instead says why it has no curves, and is not read back);
- the whole chain's amplitude at the sensitivity frequency is the document's
  InstrumentSensitivity to 0.1 %;
- its phase agrees with the evaluator's at three frequencies.

    view_check.py DOCUMENT READBACK
"""
import json
import math
import os
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "respbuild"))
import evaluate  # noqa: E402

NS = evaluate.NS
CHAIN = evaluate.GROUP_LABELS["chain"]


def at(frequencies, values, f):
    """The curve at f, straight between its neighbours on log axes."""
    for i, (a, b) in enumerate(zip(frequencies, frequencies[1:])):
        if a <= f <= b:
            if f == a:
                return values[i]
            share = math.log(f / a) / math.log(b / a)
            return math.exp(math.log(values[i]) + share * (math.log(values[i + 1]) - math.log(values[i])))
    raise ValueError("%r Hz is outside the curve" % f)


def check(channel, drawn):
    problems = []
    response = channel.find("s:Response", NS)
    stages = response.findall("s:Stage", NS)
    sensitivity = response.find("s:InstrumentSensitivity", NS)
    written, fs = evaluate.number(sensitivity, "s:Value"), evaluate.number(sensitivity, "s:Frequency")
    f = drawn["frequencies"]
    amplitude, phase = drawn["amplitude"].get(CHAIN), drawn["phase"].get(CHAIN)
    if amplitude is None or phase is None:
        return ["no curve of the whole chain among %s" % sorted(drawn["amplitude"])]
    shown = at(f, amplitude, fs)
    if abs(shown - written) > evaluate.TOLERANCE * abs(written):
        problems.append("amplitude %r at %r Hz, InstrumentSensitivity %r" % (shown, fs, written))
    evaluated = evaluate.unwrapped(evaluate.group_response(stages), f, evaluate.fir_delay(stages))
    for i in (len(f) // 5, len(f) // 2, 4 * len(f) // 5):
        if abs(phase[i] - evaluated[i]) > evaluate.CURVE_PHASE_TOLERANCE:
            problems.append("phase %r at %r Hz, evaluated %r" % (phase[i], f[i], evaluated[i]))
    return problems


def main(document, readback):
    with open(readback) as file:
        drawn = {(d["network"], d["station"], d["location"], d["channel"], d["start"]): d for d in json.load(file)}
    bad = 0
    checked = 0
    root = ET.parse(document).getroot()
    for network in root.findall("s:Network", NS):
        for station in network.findall("s:Station", NS):
            for channel in station.findall("s:Channel", NS):
                key = (network.get("code"), station.get("code"), channel.get("locationCode"), channel.get("code"),
                       channel.get("startDate").rstrip("Z"))
                name = "%s.%s.%s.%s %s" % key
                response = channel.find("s:Response", NS)
                if response is None or response.find("s:InstrumentSensitivity", NS) is None:
                    if drawn.pop(key, None) is not None:
                        print("%s: curves drawn for a channel without a frequency response" % name)
                        bad += 1
                    continue
                if key not in drawn:
                    print("%s: no plot was drawn" % name)
                    bad += 1
                    continue
                problems = check(channel, drawn.pop(key))
                checked += 1
                if problems:
                    print("%s: %s" % (name, "; ".join(problems)))
                    bad += 1
    for key in drawn:
        print("%s.%s.%s.%s %s: drawn, yet not in the document" % key)
        bad += 1
    print("%d channels' plots agree with the document and the evaluator" % (checked - bad) if not bad else
          "%d of %d channels' plots disagree" % (bad, checked))
    return 1 if bad or not checked else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
