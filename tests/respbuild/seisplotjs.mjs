// Reads StationXML documents with seisplotjs and prints, per channel, the
// file, the channel's codes, its stage count and its sensitivity.
import * as xmldom from "@xmldom/xmldom";
const { DOMParser } = xmldom;
import { readFileSync } from "node:fs";
// seisplotjs defines its custom elements when it loads; outside a browser
// these stand-ins let it load. Only its StationXML parser is used.
class Stub {}
for (const name of ["HTMLElement", "HTMLDivElement", "HTMLCanvasElement", "HTMLInputElement", "HTMLSelectElement", "HTMLButtonElement", "HTMLLabelElement", "HTMLSpanElement", "HTMLAnchorElement", "HTMLTableElement"])
  globalThis[name] ??= Stub;
globalThis.customElements ??= { define() {}, get() { return undefined; } };
globalThis.window ??= globalThis;
for (const name of ["DOMParser", "Element", "Node", "Document"]) globalThis[name] ??= xmldom[name];
// xmldom's elements lack two properties of the browser's DOM that the parser reads.
const elementChildren = (node) => Array.from(node.childNodes).filter((n) => n.nodeType === 1);
for (const type of [xmldom.Element, xmldom.Document]) {
  const proto = type.prototype;
  if (!("firstElementChild" in proto))
    Object.defineProperty(proto, "firstElementChild", { get() { return elementChildren(this)[0] ?? null; } });
  if (!("childElementCount" in proto))
    Object.defineProperty(proto, "childElementCount", { get() { return elementChildren(this).length; } });
}
const sp = await import("seisplotjs");
for (const file of process.argv.slice(2)) {
  const doc = new DOMParser().parseFromString(readFileSync(file, "utf8"), "text/xml");
  for (const network of sp.stationxml.parseStationXml(doc))
    for (const station of network.stations)
      for (const channel of station.channels) {
        const r = channel.response;
        const sensitivity = r && r.instrumentSensitivity ? r.instrumentSensitivity.sensitivity : "-";
        console.log(`${file} ${channel.codes()} ${r ? r.stages.length : "-"} ${sensitivity}`);
      }
}
