#!/usr/bin/env python3
"""Recomputes, from a StationXML document alone, each channel's overall
sensitivity from its stages and compares it with the one written.

Written apart from respbuild: the stage responses are evaluated here from the
document's own poles, zeros and coefficients.

    evaluate.py FILE              exit 0 when every channel agrees within 0.1 %
    evaluate.py --summary FILE …  per channel: file, codes, stage count, sensitivity
"""
import cmath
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


def stage_gain(stage, f):
    """|response| of a stage at f: its StageGain where that holds, else (a
    gain stated off the stage's pass band, or at or above the Nyquist
    frequency of its input) the same value as the pass band's gain."""
    response, level, nyquist = shape(stage)
    g, fg = number(stage, "s:StageGain/s:Value"), number(stage, "s:StageGain/s:Frequency")
    at_gain = abs(response(fg))
    holds_at_fg = level is None or (fg < nyquist and abs(at_gain / level - 1) <= PASS_BAND_LIMIT)
    return g * abs(response(f)) / (at_gain if holds_at_fg else level)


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


def main(path):
    root = ET.parse(path).getroot()
    bad = 0
    for network in root.findall("s:Network", NS):
        for station in network.findall("s:Station", NS):
            for channel in station.findall("s:Channel", NS):
                name = "%s.%s.%s.%s" % (network.get("code"), station.get("code"), channel.get("locationCode"),
                                        channel.get("code"))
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
        root = ET.parse(path).getroot()
        for network in root.findall("s:Network", NS):
            for station in network.findall("s:Station", NS):
                for channel in station.findall("s:Channel", NS):
                    codes = ".".join([network.get("code"), station.get("code"), channel.get("locationCode"),
                                      channel.get("code")])
                    response = channel.find("s:Response", NS)
                    stages = "-" if response is None else len(response.findall("s:Stage", NS))
                    sensitivity = "-"
                    if response is not None and response.find("s:InstrumentSensitivity", NS) is not None:
                        sensitivity = response.find("s:InstrumentSensitivity/s:Value", NS).text
                    print(path, codes, stages, sensitivity)


if __name__ == "__main__":
    if sys.argv[1] == "--summary":
        summary(sys.argv[2:])
    else:
        sys.exit(main(sys.argv[1]))
