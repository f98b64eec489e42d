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


def number(element, path):
    return float(element.find(path, NS).text)


def poles_zeros(pz, f):
    s = 2j * math.pi * f
    if pz.find("s:PzTransferFunctionType", NS).text != "LAPLACE (RADIANS/SECOND)":
        raise ValueError("unexpected transfer function type")
    h = complex(number(pz, "s:NormalizationFactor"))
    for z in pz.findall("s:Zero", NS):
        h *= s - complex(number(z, "s:Real"), number(z, "s:Imaginary"))
    for p in pz.findall("s:Pole", NS):
        h /= s - complex(number(p, "s:Real"), number(p, "s:Imaginary"))
    return h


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


def stage_response(stage, f):
    rate_element = stage.find("s:Decimation/s:InputSampleRate", NS)
    rate = float(rate_element.text) if rate_element is not None else None
    pz = stage.find("s:PolesZeros", NS)
    if pz is not None:
        return poles_zeros(pz, f)
    fir = stage.find("s:FIR", NS)
    if fir is not None:
        return digital(fir_coefficients(fir), f, rate)
    cf = stage.find("s:Coefficients", NS)
    if cf is not None:
        numerator = [float(c.text) for c in cf.findall("s:Numerator", NS)]
        denominator = [float(c.text) for c in cf.findall("s:Denominator", NS)] or [1.0]
        return digital(numerator, f, rate) / digital(denominator, f, rate)
    raise ValueError("a stage of unknown kind")


def gain(stage):
    return number(stage, "s:StageGain/s:Value"), number(stage, "s:StageGain/s:Frequency")


def check_sensitivity(response):
    sensitivity = response.find("s:InstrumentSensitivity", NS)
    written = number(sensitivity, "s:Value")
    fs = number(sensitivity, "s:Frequency")
    value = 1.0
    for stage in response.findall("s:Stage", NS):
        g, fg = gain(stage)
        value *= g * abs(stage_response(stage, fs)) / abs(stage_response(stage, fg))
    return written, value


def check_polynomial(response):
    stages = response.findall("s:Stage", NS)
    product = 1.0
    for stage in stages[1:]:
        product *= gain(stage)[0]
    a = [float(c.text) for c in stages[0].findall("s:Polynomial/s:Coefficient", NS)]
    written = [float(c.text) for c in response.findall("s:InstrumentPolynomial/s:Coefficient", NS)]
    return written, [ak / product ** k for k, ak in enumerate(a)]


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
