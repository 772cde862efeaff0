// Finds camsim's cameras as the npm package node-onvif does, by a Probe
// sent to camsim's discovery port on 127.0.0.1 (node-onvif keeps the
// multicast address and port it probes in fields of its own), then has it
// set up each camera found (clock, capabilities, profiles, stream and
// snapshot addresses) and fetch the first camera's snapshot, saved to
// SNAPSHOT_FILE. Prints one JSON object:
// {found: [{urn, name, location, hardware, xaddrs, profiles: [{token, width, height, rtsp, http, udp, snapshot}]}],
//  snapshot: {type, bytes}} or {error}.
// Usage: node node_onvif_probe.mjs NODE_MODULES DISCOVERY_PORT USER PASSWORD SNAPSHOT_FILE
import { createRequire } from "module";
import { writeFileSync } from "fs";
import { join, resolve } from "path";

const [modules, discoveryPort, user, pass, snapshotFile] = process.argv.slice(2);
const onvif = createRequire(join(resolve(modules), "noop.js"))("node-onvif");

async function main() {
    onvif._MULTICAST_ADDRESS = "127.0.0.1";
    onvif._PORT = Number(discoveryPort);
    onvif._DISCOVERY_WAIT = 1500;
    const found = await onvif.startProbe();
    found.sort((a, b) => a.xaddrs[0].localeCompare(b.xaddrs[0]));
    const cameras = [];
    let snapshot = null;
    for (const probe of found) {
        const device = new onvif.OnvifDevice({ xaddr: probe.xaddrs[0], user, pass });
        await device.init();
        const profiles = device.getProfileList().map((profile) => ({
            token: profile.token,
            width: profile.video.encoder.resolution.width,
            height: profile.video.encoder.resolution.height,
            rtsp: profile.stream.rtsp,
            http: profile.stream.http,
            udp: profile.stream.udp,
            snapshot: profile.snapshot,
        }));
        cameras.push({ urn: probe.urn, name: probe.name, location: probe.location, hardware: probe.hardware,
                       xaddrs: probe.xaddrs, profiles });
        if (!snapshot) {
            const picture = await device.fetchSnapshot();
            writeFileSync(snapshotFile, picture.body);
            snapshot = { type: picture.headers["content-type"], bytes: picture.body.length };
        }
    }
    return { found: cameras, snapshot };
}

main().then(
    (result) => { process.stdout.write(JSON.stringify(result)); process.exit(0); },
    (error) => { process.stdout.write(JSON.stringify({ error: String(error.message || error) })); process.exit(0); });
