// seisplotjs loaded in Node.js, for the tests that read StationXML with it:
// import { sp } from "./load.mjs" (both files copied beside node_modules).
import * as xmldom from "@xmldom/xmldom";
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
export const sp = await import("seisplotjs");
export const { DOMParser } = xmldom;
