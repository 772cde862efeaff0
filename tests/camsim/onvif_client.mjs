// Drives one camera through the npm package onvif, as a video client would:
// connect with the account, list the profiles, ask each for its stream
// address, move the head and wait until it stands still. Prints one JSON
// object: {profiles: [{token, name, width, height, ptz, uri}], moves: [{x, y, zoom}]}
// or {error} when the camera refused (the wrong-password case).
// Usage: node onvif_client.mjs NODE_MODULES HOST PORT USER PASSWORD
import { createRequire } from "module";
import { join, resolve } from "path";

const [modules, hostname, port, username, password] = process.argv.slice(2);
const { Cam } = createRequire(join(resolve(modules), "noop.js"))("onvif");

const call = (cam, method, ...args) => new Promise((resolve, reject) =>
    cam[method](...args, (error, result) => (error ? reject(error) : resolve(result))));

async function standStill(cam) {
    for (let poll = 0; poll < 200; ++poll) {
        const status = await call(cam, "getStatus", {});
        if (status.moveStatus.panTilt === "IDLE" && status.moveStatus.zoom === "IDLE")
            return status.position;
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
    throw new Error("the camera never stood still");
}

async function main() {
    const cam = new Cam({ hostname, port: Number(port), username, password, autoconnect: false, timeout: 10000 });
    // The services are open before login, so a refused login shows first
    // when the profiles are asked for: the client connects and warns.
    const warnings = [];
    cam.on("warning", (warning) => warnings.push(warning));
    await new Promise((resolve, reject) => cam.connect((error) => (error ? reject(error) : resolve())));
    if (warnings.length > 0)
        throw new Error(warnings[0]);
    const profiles = [];
    for (const profile of cam.profiles) {
        const stream = await call(cam, "getStreamUri", { protocol: "RTSP", profileToken: profile.$.token });
        const encoder = profile.videoEncoderConfiguration;
        profiles.push({
            token: profile.$.token,
            name: profile.name,
            width: encoder.resolution.width,
            height: encoder.resolution.height,
            ptz: profile.PTZConfiguration !== undefined,
            uri: stream.uri,
        });
    }
    const moves = [];
    await call(cam, "absoluteMove", { x: 0.5, y: -0.25, zoom: 0.5, speed: { x: 1, y: 1, zoom: 1 } });
    moves.push(await standStill(cam));
    await call(cam, "relativeMove", { x: -0.25, y: 0.5, zoom: -0.25 });
    moves.push(await standStill(cam));
    return { profiles, moves };
}

main().then(
    (result) => process.stdout.write(JSON.stringify(result)),
    (error) => process.stdout.write(JSON.stringify({ error: String(error.message || error) })));
