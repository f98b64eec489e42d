// Reads StationXML documents with seisplotjs and prints, per channel, the
// file, the channel's codes, its stage count and its sensitivity.
import { sp, DOMParser } from "./load.mjs";
import { readFileSync } from "node:fs";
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
