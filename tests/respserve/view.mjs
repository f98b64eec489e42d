// Opens respserve's web view in headless Chromium as a person would: the
// networks page, every network, every station epoch and every channel page
// they link to, following the links. Every page must load without a console
// error, an uncaught exception or a failed request, and every channel page
// must draw its plots (or say why there are none). The curves each channel
// page drew are read back from its charts into READBACK (one JSON object per
// channel) for the independent evaluator, and screenshots of the first
// network, station and channel page at a desk's and a phone's width go into
// SHOTS. On each channel page the normalised amplitude and a group's switch
// are tried too.
//
//   node view.mjs START_URL READBACK SHOTS
// The browser is $RESPDB_CHROMIUM, else chromium on PATH.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import puppeteer from "puppeteer-core";

const [start, readbackPath, shots] = process.argv.slice(2);
const browserPath = process.env.RESPDB_CHROMIUM || execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();
const profile = mkdtempSync(join(tmpdir(), "respdb-chromium."));
const flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile];
if (process.getuid?.() === 0) flags.push("--no-sandbox");
const browser = await puppeteer.launch({ executablePath: browserPath, headless: true, args: flags, userDataDir: profile });

const desk = { width: 1280, height: 900 };
const phone = { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const problems = [];
const readback = [];
mkdirSync(shots, { recursive: true });

// Opens one page; returns the links of the view it holds, by kind.
async function visit(url, kind) {
  const page = await browser.newPage();
  await page.setViewport(desk);
  const said = [];
  page.on("console", (m) => { if (m.type() === "error") said.push("console error: " + m.text()); });
  page.on("pageerror", (e) => said.push("uncaught: " + e.message));
  page.on("requestfailed", (r) => said.push("failed request: " + r.url() + " " + (r.failure()?.errorText || "")));
  page.on("response", (r) => { if (r.status() >= 400) said.push("status " + r.status() + ": " + r.url()); });
  const answer = await page.goto(url, { waitUntil: "load" });
  if (answer && !answer.ok() && !url.startsWith("file:")) said.push("status " + answer.status());
  if (kind === "channel") await readChannel(page, url, said);
  const links = await page.$$eval("main a[href]", (as) => as.map((a) => a.href));
  return { page, links, said };
}

async function readChannel(page, url, said) {
  try {
    await page.waitForFunction(() => window.respdbPlots || document.querySelector("#plots .note"), { timeout: 20000 });
  } catch {
    said.push("the plots were not drawn: " + (await page.$eval("#plots", (e) => e.textContent)));
    return;
  }
  const drawn = await page.evaluate(() => {
    const plots = window.respdbPlots;
    if (!plots) return null;
    const c = plots.curves;
    // What the charts hold, as they draw it: the x values and the curve of
    // each series, by its label.
    const series = (chart) => Object.fromEntries(chart.series.slice(1).map((s, i) => [s.label, chart.data[i + 1]]));
    return {
      network: c.network, station: c.station, location: c.location, channel: c.channel, start: c.start,
      frequencies: plots.amplitude.data[0], amplitude: series(plots.amplitude), phase: series(plots.phase),
      canvases: document.querySelectorAll("#plots canvas").length,
    };
  });
  if (!drawn) return;
  if (drawn.canvases < 2) said.push("the page holds " + drawn.canvases + " canvases, not the two plots");
  drawn.url = url;
  readback.push(drawn);
}

// The switches as a person uses them: normalised, the whole chain is 1 at
// the sensitivity frequency; a group switched off leaves both plots.
async function trySwitches(page, said) {
  await page.click("#plots .controls input[type=checkbox]:not([value])");
  await page.click("#plots .controls input[value=sensor]");
  const switched = await page.evaluate(() => {
    const { curves, amplitude, phase } = window.respdbPlots;
    const at = curves.frequencies.indexOf(curves.sensitivity.frequency);
    const sensor = amplitude.series.findIndex((s) => s.label === "Sensor");
    return { normalised: amplitude.data[1][at], sensorShown: [amplitude.series[sensor].show, phase.series[sensor].show] };
  });
  if (Math.abs(switched.normalised - 1) > 1e-6) said.push("normalised, the whole chain is " + switched.normalised + " at the sensitivity frequency");
  if (switched.sensorShown.some((shown) => shown)) said.push("the sensor's curves stay when it is switched off");
}

const seen = new Set();
const shot = { network: false, station: false, channel: false };
async function walk(url, kind) {
  if (seen.has(url)) return;
  seen.add(url);
  const { page, links, said } = await visit(url, kind);
  if (kind in shot && !shot[kind]) {
    shot[kind] = true;
    await page.screenshot({ path: join(shots, kind + "-desk.png"), fullPage: true });
    await page.setViewport(phone);
    await new Promise((r) => setTimeout(r, 300));  // the plots take the new width
    await page.screenshot({ path: join(shots, kind + "-phone.png"), fullPage: true });
    // Usable on a phone: nothing wider than the screen.
    const width = await page.evaluate(() => document.documentElement.scrollWidth);
    if (width > phone.width) said.push("at a phone's width the page is " + width + " px wide, the screen " + phone.width);
  }
  if (kind === "channel" && (await page.evaluate(() => Boolean(window.respdbPlots)))) await trySwitches(page, said);
  if (said.length) problems.push(url + ":\n  " + said.join("\n  "));
  await page.close();
  const next = { home: "network", network: "station", station: "channel" }[kind];
  if (!next) return;
  for (const link of links) {
    if (!isPage(link, next)) continue;
    await walk(link, next);
  }
}

// A page of the view of the kind given, served or exported.
function isPage(url, kind) {
  const path = new URL(url).pathname;
  if (path.endsWith(".xml") || path.includes("/fdsnws/")) return false;
  if (!url.startsWith("file:")) return path.endsWith("/respdb/" + kind);
  const dots = path.split("/").pop().split(".").length - 1;  // NET.html, NET.STA.T.html, NET.STA.LOC.CHA.T.html
  return { network: dots === 1, station: dots === 3, channel: dots === 5 }[kind];
}

try {
  await walk(start, "home");
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
writeFileSync(readbackPath, JSON.stringify(readback));
console.log(`opened ${seen.size} pages, read the plots of ${readback.length} channels`);
for (const kind of Object.keys(shot)) if (!shot[kind]) problems.push("no " + kind + " page was reached");
if (problems.length) {
  console.log(problems.join("\n"));
  process.exit(1);
}
