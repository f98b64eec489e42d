// The channel page's plots: the amplitude and phase of the channel's response
// against frequency on a log axis, with its Nyquist and sensitivity
// frequencies marked, one curve per group of stages, each switchable, the
// amplitude absolute or normalised. respserve computes the curves; this only
// draws them, with uPlot. The curves come from the service's JSON, or, for a
// page opened from the file system, from the script that set
// window.respdbCurves before this one.
(function () {
  "use strict";
  const holder = document.getElementById("plots");
  if (!holder) return;
  const colours = { chain: "#1f4e9c", sensor: "#c0392b", analog: "#27864a", digital: "#8e44ad" };

  const curves = window.respdbCurves
    ? Promise.resolve(window.respdbCurves)
    : fetch(holder.dataset.curves).then((answer) => {
        if (!answer.ok) throw new Error("the curves answer " + answer.status);
        return answer.json();
      });
  curves.then(draw).catch((failure) => {
    holder.textContent = "The curves cannot be drawn: " + failure.message;
    console.error(failure);
  });

  function element(tag, attributes, text) {
    const e = document.createElement(tag);
    Object.assign(e, attributes || {});
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // Log axes take no zero or negative value: those points stay out of the curve.
  function positive(values) {
    return values.map((v) => (v > 0 ? v : null));
  }

  // The Nyquist and sensitivity frequencies, drawn over the plot.
  function markers(c) {
    const marks = [{ f: c.nyquist, text: "Nyquist " + c.nyquist + " Hz", colour: "#555" }];
    if (c.sensitivity) marks.push({ f: c.sensitivity.frequency, text: "sensitivity " + c.sensitivity.frequency + " Hz", colour: "#b7791f" });
    return (u) => {
      const ctx = u.ctx;
      ctx.save();
      ctx.font = Math.round(11 * devicePixelRatio) + "px sans-serif";
      ctx.textAlign = "left";
      ctx.textBaseline = "alphabetic";
      marks.forEach((m, i) => {
        const x = Math.round(u.valToPos(m.f, "x", true));
        ctx.strokeStyle = m.colour;
        ctx.fillStyle = m.colour;
        ctx.lineWidth = devicePixelRatio;
        ctx.setLineDash([5 * devicePixelRatio, 4 * devicePixelRatio]);
        ctx.beginPath();
        ctx.moveTo(x, u.bbox.top);
        ctx.lineTo(x, u.bbox.top + u.bbox.height);
        ctx.stroke();
        const width = ctx.measureText(m.text).width;
        const left = x + width + 4 * devicePixelRatio > u.bbox.left + u.bbox.width ? x - width - 4 * devicePixelRatio : x + 4 * devicePixelRatio;
        ctx.fillText(m.text, left, u.bbox.top + (14 + 14 * i) * devicePixelRatio);
      });
      ctx.restore();
    };
  }

  // 0.001, 0.01 … 10, 100 on the frequency axis; 1e-3 … 1e9 on a log amplitude axis.
  function frequencyLabels(u, values) {
    return values.map((v) => (v == null ? "" : String(+v.toPrecision(3))));
  }
  function powerLabels(u, values) {
    return values.map((v) => (v == null ? "" : v.toExponential(0).replace("e+", "e").replace(/^1e0$/, "1")));
  }

  function chart(c, title, logY, values, target) {
    const series = [{ label: "frequency, Hz" }].concat(
      c.groups.map((g) => ({ label: g.label, stroke: colours[g.name] || "#333", width: g.name === "chain" ? 2 : 1.5, points: { show: false } }))
    );
    const f = c.frequencies;
    const options = {
      title: title,
      width: plotWidth(),
      height: Math.max(220, Math.min(360, Math.round(plotWidth() * 0.55))),
      scales: { x: { distr: 3, time: false, range: () => [f[0], f[f.length - 1]] }, y: logY ? { distr: 3 } : { auto: true } },
      axes: [
        { label: "frequency, Hz", values: frequencyLabels, labelSize: 24 },
        { values: logY ? powerLabels : undefined, size: 56 },
      ],
      series: series,
      legend: { show: false },
      hooks: { draw: [markers(c)] },
    };
    return new uPlot(options, [f].concat(values), target);
  }

  function plotWidth() {
    return Math.max(280, holder.clientWidth);
  }

  function amplitudeData(c, normalised) {
    return c.groups.map((g) => positive(normalised ? g.normalised : g.amplitude));
  }

  function draw(c) {
    holder.textContent = "";
    if (!c.groups.length) {
      holder.appendChild(element("p", { className: "note" }, c.note || "The channel has no frequency response."));
      return;
    }
    const controls = element("div", { className: "controls" });
    const unit = c.output_units + " per " + c.input_units;
    const scale = element("label");
    const normalise = element("input", { type: "checkbox" });
    scale.append(normalise, " normalised at " + c.sensitivity.frequency + " Hz");
    controls.appendChild(scale);
    const groups = element("div", { className: "groups" });
    controls.appendChild(groups);
    holder.appendChild(controls);
    const amplitudeTarget = element("div", { className: "plot" });
    const phaseTarget = element("div", { className: "plot" });
    holder.append(amplitudeTarget, phaseTarget);

    const amplitude = chart(c, "Amplitude, " + unit, true, amplitudeData(c, false), amplitudeTarget);
    const phase = chart(c, "Phase, degrees", false, c.groups.map((g) => g.phase), phaseTarget);
    c.groups.forEach((g, i) => {
      const label = element("label", { className: "group" });
      const box = element("input", { type: "checkbox", checked: true, value: g.name });
      const swatch = element("span", { className: "swatch" });
      swatch.style.background = colours[g.name] || "#333";
      const stages = g.stages[0] === g.stages[1] ? "stage " + g.stages[0] : "stages " + g.stages[0] + "–" + g.stages[1];
      label.append(box, swatch, " " + g.label + " (" + stages + ")");
      box.addEventListener("change", () => {
        amplitude.setSeries(i + 1, { show: box.checked });
        phase.setSeries(i + 1, { show: box.checked });
      });
      groups.appendChild(label);
    });
    normalise.addEventListener("change", () => {
      amplitude.setData([c.frequencies].concat(amplitudeData(c, normalise.checked)));
      amplitudeTarget.querySelector(".u-title").textContent = normalise.checked
        ? "Amplitude over that at " + c.sensitivity.frequency + " Hz"
        : "Amplitude, " + unit;
    });
    window.addEventListener("resize", () => {
      [amplitude, phase].forEach((u) => u.setSize({ width: plotWidth(), height: u.height }));
    });
    // For those who read the plots back: the charts and what they were drawn from.
    window.respdbPlots = { curves: c, amplitude: amplitude, phase: phase };
    holder.dataset.drawn = "true";
  }
})();
