#!/usr/bin/env python3
"""Recomputes, from a StationXML document alone, each channel's overall
sensitivity from its stages and compares it with the one written.

Written apart from respbuild: the stage responses are evaluated here from the
document's own poles, zeros and coefficients.

    evaluate.py FILE              exit 0 when every channel agrees within 0.1 %
    evaluate.py --summary FILE …  per channel: file, codes, stage count, sensitivity
    evaluate.py --curves FILE JSON …
                                  exit 0 when the response curves of the JSON
                                  documents (a channel's, or an epoch's with
                                  "channels") agree with FILE's stages for
                                  every channel of FILE, and no curves are of
                                  a channel FILE lacks
"""
import cmath
import json
import math
import sys
import xml.etree.ElementTree as ET

NS = {"s": "http://www.fdsn.org/xml/station/1"}
TOLERANCE = 0.001


PASS_BAND_LIMIT = 0.05  # a stated gain holds where the stage is within 5 % of its pass-band level


def number(element, path):
    return float(element.find(path, NS).text)


def laplace(pz, f):
    """A0 times the product of (s - zero) over the product of (s - pole)."""
    s = 2j * math.pi * f
    if pz.find("s:PzTransferFunctionType", NS).text != "LAPLACE (RADIANS/SECOND)":
        raise ValueError("unexpected transfer function type")
    h = complex(number(pz, "s:NormalizationFactor"))
    for z in pz.findall("s:Zero", NS):
        h *= s - complex(number(z, "s:Real"), number(z, "s:Imaginary"))
    for p in pz.findall("s:Pole", NS):
        if s == complex(number(p, "s:Real"), number(p, "s:Imaginary")):
            return complex(math.inf)
        h /= s - complex(number(p, "s:Real"), number(p, "s:Imaginary"))
    return h


def laplace_pass_band(pz):
    """The modulus of the stage where it passes the signal: at 0 Hz when it
    is finite and not 0 there, its limit at high frequencies when it has as
    many poles as zeros, else the largest modulus from 1 uHz to 1 MHz."""
    zeros, poles = len(pz.findall("s:Zero", NS)), len(pz.findall("s:Pole", NS))
    at_zero = abs(laplace(pz, 0.0))
    if 0 < at_zero < math.inf:
        return at_zero
    if at_zero == math.inf or zeros > poles:
        return None
    if zeros == poles:
        return abs(number(pz, "s:NormalizationFactor"))
    return max(abs(laplace(pz, 10 ** (k / 40.0))) for k in range(-240, 241))


def digital(coefficients, f, rate):
    return sum(c * cmath.exp(-2j * math.pi * f * k / rate) for k, c in enumerate(coefficients))


def fir_coefficients(fir):
    half = [float(c.text) for c in fir.findall("s:NumeratorCoefficient", NS)]
    symmetry = fir.find("s:Symmetry", NS).text
    if symmetry == "ODD":
        return half + half[-2::-1]
    if symmetry == "EVEN":
        return half + half[::-1]
    return half


def shape(stage):
    """The stage's response as a function of frequency, and its pass-band
    modulus (None where it has none), from the written stage alone."""
    rate_element = stage.find("s:Decimation/s:InputSampleRate", NS)
    rate = float(rate_element.text) if rate_element is not None else None
    pz = stage.find("s:PolesZeros", NS)
    if pz is not None:
        return (lambda f: laplace(pz, f)), laplace_pass_band(pz), math.inf
    fir = stage.find("s:FIR", NS)
    if fir is not None:
        coefficients = fir_coefficients(fir)
        return (lambda f: digital(coefficients, f, rate)), abs(digital(coefficients, 0.0, rate)), rate / 2
    cf = stage.find("s:Coefficients", NS)
    if cf is not None:
        numerator = [float(c.text) for c in cf.findall("s:Numerator", NS)]
        denominator = [float(c.text) for c in cf.findall("s:Denominator", NS)] or [1.0]
        response = lambda f: digital(numerator, f, rate) / digital(denominator, f, rate)
        return response, abs(response(0.0)), rate / 2
    raise ValueError("a stage of unknown kind")


def scaled_shape(stage):
    """The stage's response as a function of frequency, and the factor that
    gives it its StageGain where that holds, else (a gain stated off the
    stage's pass band, or at or above the Nyquist frequency of its input) the
    same value as the pass band's gain."""
    response, level, nyquist = shape(stage)
    g, fg = number(stage, "s:StageGain/s:Value"), number(stage, "s:StageGain/s:Frequency")
    at_gain = abs(response(fg))
    holds_at_fg = level is None or (fg < nyquist and abs(at_gain / level - 1) <= PASS_BAND_LIMIT)
    return response, g / (at_gain if holds_at_fg else level)


def stage_gain(stage, f):
    """|response| of a stage at f, with the sign of its gain."""
    response, factor = scaled_shape(stage)
    return factor * abs(response(f))


def check_sensitivity(response):
    sensitivity = response.find("s:InstrumentSensitivity", NS)
    written = number(sensitivity, "s:Value")
    fs = number(sensitivity, "s:Frequency")
    value = 1.0
    for stage in response.findall("s:Stage", NS):
        value *= stage_gain(stage, fs)
    return written, value


def check_polynomial(response):
    """The polynomial of the first stage in terms of counts: the gains of the
    stages after it taken at 0 Hz, where the quantity it measures is."""
    stages = response.findall("s:Stage", NS)
    product = 1.0
    for stage in stages[1:]:
        product *= stage_gain(stage, 0.0)
    polynomial = stages[0].find("s:Polynomial", NS)
    a = [float(c.text) for c in polynomial.findall("s:Coefficient", NS)]
    bounds = sorted(number(polynomial, "s:Approximation%sBound" % side) * product for side in ("Lower", "Upper"))
    instrument = response.find("s:InstrumentPolynomial", NS)
    written = [float(c.text) for c in instrument.findall("s:Coefficient", NS)]
    written += [number(instrument, "s:ApproximationLowerBound"), number(instrument, "s:ApproximationUpperBound")]
    return written, [ak / product ** k for k, ak in enumerate(a)] + bounds


def channels(path):
    """Each channel of the document, with its name NET.STA.LOC.CHA."""
    root = ET.parse(path).getroot()
    for network in root.findall("s:Network", NS):
        for station in network.findall("s:Station", NS):
            for channel in station.findall("s:Channel", NS):
                yield ".".join([network.get("code"), station.get("code"), channel.get("locationCode"),
                                channel.get("code")]), channel


def main(path):
    bad = 0
    for name, channel in channels(path):
        response = channel.find("s:Response", NS)
        if response is None:
            print("%s: no response" % name)
            continue
        if response.find("s:InstrumentSensitivity", NS) is not None:
            written, value = check_sensitivity(response)
            pairs = [(written, value)]
        else:
            written, value = check_polynomial(response)
            pairs = list(zip(written, value)) if len(written) == len(value) else [(1, 0)]
        agrees = all(abs(w - v) <= TOLERANCE * abs(v) for w, v in pairs)
        print("%s: written %r, recomputed %r: %s" % (name, written, value, "agrees" if agrees else "DISAGREES"))
        bad += not agrees
    return 1 if bad else 0


def summary(paths):
    for path in paths:
        for codes, channel in channels(path):
            response = channel.find("s:Response", NS)
            stages = "-" if response is None else len(response.findall("s:Stage", NS))
            sensitivity = "-"
            if response is not None and response.find("s:InstrumentSensitivity", NS) is not None:
                sensitivity = response.find("s:InstrumentSensitivity/s:Value", NS).text
            print(path, codes, stages, sensitivity)


CURVE_AMPLITUDE_TOLERANCE = 1e-4  # relative: a reader takes the stored 32-bit values as written
CURVE_PHASE_TOLERANCE = 0.01  # degrees
GROUP_LABELS = {"chain": "Whole chain", "sensor": "Sensor", "analog": "Analog filters",
                "digital": "Digitizer and digital filters"}


def stage_groups(stages):
    """The groups of stages, numbered from 1: the sensor is the first stage;
    the analog filters stand between it and the digitizer, the first stage
    that gives COUNTS; the digitizer and the digital filters are the rest."""
    n = len(stages)
    digitizer = next((i + 1 for i, stage in enumerate(stages)
                      if stage.find("*/s:OutputUnits/s:Name", NS).text == "COUNTS"), n + 1)
    groups = [("chain", [1, n]), ("sensor", [1, 1])]
    if digitizer > 2:
        groups.append(("analog", [2, digitizer - 1]))
    if digitizer <= n:
        groups.append(("digital", [digitizer, n]))
    return groups


def group_response(stages):
    shapes = [scaled_shape(stage) for stage in stages]

    def response(f):
        h = complex(1)
        for shape_of, factor in shapes:
            h *= factor * shape_of(f)
        return h
    return response


def fir_delay(stages):
    """The longest delay the group's FIR filters can put on the signal."""
    seconds = 0.0
    for stage in stages:
        fir = stage.find("s:FIR", NS)
        if fir is not None:
            seconds += len(fir_coefficients(fir)) / number(stage, "s:Decimation/s:InputSampleRate")
    return seconds


def unwrapped(response, frequencies, delay):
    """The phase in degrees at each frequency, unwrapped along a grid that
    adds to the frequencies given sixteen points per turn a delay of `delay`
    seconds makes, and eight per interval."""
    phases = [math.degrees(cmath.phase(response(frequencies[0])))]
    for a, b in zip(frequencies, frequencies[1:]):
        steps = max(8, math.ceil(16 * (b - a) * delay))
        phase = phases[-1]
        for k in range(1, steps + 1):
            principal = math.degrees(cmath.phase(response(a + (b - a) * k / steps)))
            phase = principal + 360 * round((phase - principal) / 360)
        phases.append(phase)
    return phases


def lowest_corner(stage):
    pz = stage.find("s:PolesZeros", NS)
    roots = [] if pz is None else pz.findall("s:Pole", NS) + pz.findall("s:Zero", NS)
    moduli = [abs(complex(number(r, "s:Real"), number(r, "s:Imaginary"))) / (2 * math.pi) for r in roots]
    return min((m for m in moduli if m > 0), default=None)


def close(a, b, tolerance):
    return abs(a - b) <= tolerance * abs(b)


def check_curves(channel, curves):
    """What is wrong with the curves of one channel, in words."""
    problems = []
    response = channel.find("s:Response", NS)
    stages = response.findall("s:Stage", NS)
    sensitivity = response.find("s:InstrumentSensitivity", NS)
    rate = number(channel, "s:SampleRate")
    if curves["sample_rate"] != rate or curves["nyquist"] != rate / 2:
        problems.append("sample rate %r, Nyquist %r" % (curves["sample_rate"], curves["nyquist"]))
    if sensitivity is None:
        if curves["groups"] or not curves.get("note"):
            problems.append("no frequency response, yet groups and no note")
        return problems
    fs = number(sensitivity, "s:Frequency")
    if curves["sensitivity"] != {"value": number(sensitivity, "s:Value"), "frequency": fs}:
        problems.append("sensitivity %r" % curves["sensitivity"])
    units = (sensitivity.find("s:InputUnits/s:Name", NS).text, sensitivity.find("s:OutputUnits/s:Name", NS).text)
    if (curves["input_units"], curves["output_units"]) != units:
        problems.append("units %s to %s" % (curves["input_units"], curves["output_units"]))
    f = curves["frequencies"]
    corner = lowest_corner(stages[0]) or fs
    # The sensitivity frequency is among them, unless it is at or above the Nyquist frequency.
    if not (100 <= len(f) <= 1000 and all(b > a for a, b in zip(f, f[1:])) and f[-1] == rate / 2
            and f[0] <= min(corner, fs) / 10 and (fs in f or fs >= f[-1])):
        problems.append("frequencies: %d from %r to %r" % (len(f), f[0], f[-1]))
        return problems
    expected = stage_groups(stages)
    found = [(g["name"], g["stages"]) for g in curves["groups"]]
    if found != expected or any(g["label"] != GROUP_LABELS[g["name"]] for g in curves["groups"]):
        problems.append("groups %r, expected %r" % (found, expected))
        return problems
    checked = sorted({0, len(f) // 3, 2 * len(f) // 3, len(f) - 1} | ({f.index(fs)} if fs in f else set()))
    for group in curves["groups"]:
        first, last = group["stages"]
        of_group = stages[first - 1:last]
        response = group_response(of_group)
        phases = unwrapped(response, f, fir_delay(of_group))
        level = abs(response(fs))
        for i in checked:
            h = response(f[i])
            where = "%s at %r Hz" % (group["name"], f[i])
            if not close(group["amplitude"][i], abs(h), CURVE_AMPLITUDE_TOLERANCE):
                problems.append("%s: amplitude %r, evaluated %r" % (where, group["amplitude"][i], abs(h)))
            if not close(group["normalised"][i], abs(h) / level, CURVE_AMPLITUDE_TOLERANCE):
                problems.append("%s: normalised %r, evaluated %r" % (where, group["normalised"][i], abs(h) / level))
            if abs(group["phase"][i] - phases[i]) > CURVE_PHASE_TOLERANCE:
                problems.append("%s: phase %r, evaluated %r" % (where, group["phase"][i], phases[i]))
    return problems


def curves_main(path, json_paths):
    found = {}
    for json_path in json_paths:
        with open(json_path) as file:
            document = json.load(file)
        for curves in document.get("channels", [document]):
            key = ".".join([curves["network"], curves["station"], curves["location"], curves["channel"]])
            found[(key, curves["start"])] = curves
    bad = 0
    for name, channel in channels(path):
        curves = found.pop((name, channel.get("startDate").rstrip("Z")), None)
        if curves is None:
            problems = ["no curves"]
        elif channel.find("s:Response", NS) is None:
            problems = [] if curves["groups"] == [] and curves.get("note") else ["curves without a response"]
        else:
            problems = check_curves(channel, curves)
        print("%s %s: %s" % (name, channel.get("startDate"), "; ".join(problems) or "the curves agree"))
        bad += bool(problems)
    for name, start in found:
        print("%s %s: curves of a channel the document lacks" % (name, start))
        bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    if sys.argv[1] == "--summary":
        summary(sys.argv[2:])
    elif sys.argv[1] == "--curves":
        sys.exit(curves_main(sys.argv[2], sys.argv[3:]))
    else:
        sys.exit(main(sys.argv[1]))
