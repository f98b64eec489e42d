// A real client against the service: seisplotjs's StationQuery asks
// http://127.0.0.1:PORT for network XN at every level and prints what it
// found, one line per network, station, channel and response.
//   node stationquery.mjs PORT
import { sp } from "./load.mjs";
// seisplotjs names itself as the referrer, which a browser takes and Node's
// fetch refuses as not a URL.
const nodeFetch = globalThis.fetch;
globalThis.fetch = (url, options = {}) => nodeFetch(url, { ...options, referrer: undefined });
const port = Number(process.argv[2]);
const query = () => new sp.fdsnstation.StationQuery().protocol("http").host("127.0.0.1").port(port).networkCode("XN");
const date = (d) => (d ? d.toISO().replace(".000Z", "Z") : "open");
for (const n of await query().queryNetworks())
  console.log(`network ${n.networkCode} ${date(n.startDate)} ${date(n.endDate)} stations ${n.stations.length}`);
for (const n of await query().queryStations())
  for (const s of n.stations)
    console.log(`station ${n.networkCode}.${s.stationCode} ${date(s.startDate)} ${s.latitude} ${s.longitude} ${s.name}`);
for (const n of await query().queryChannels())
  for (const s of n.stations)
    for (const c of s.channels) {
      const r = c.response;
      const sensitivity = r && r.instrumentSensitivity ? r.instrumentSensitivity.sensitivity : "-";
      console.log(`channel ${c.codes()} ${date(c.startDate)} ${c.sampleRate} ${sensitivity} stages ${r ? r.stages.length : "-"}`);
    }
// Its reader takes no polynomial response (LKO).
for (const n of await query().stationCode("VLT2").channelCode("?H?").queryResponses())
  for (const s of n.stations)
    for (const c of s.channels) {
      const r = c.response;
      console.log(`response ${c.codes()} ${date(c.startDate)} stages ${r.stages.length} ${r.instrumentSensitivity.sensitivity}`);
    }
// seisplotjs leaves its request timers behind.
process.exit(0);
