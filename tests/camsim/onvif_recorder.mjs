// Uses one camsim camera as a recorder does, through the npm package onvif:
// connect with the account, read and set the imaging values, read the PTZ
// configurations and their options, then subscribe to events through a
// pull point and wait until both motion topics say a motion started (the
// test starts one). Prints one JSON object:
// {imaging: {before, after}, ptz: {token, spaces: [uri]}, events: [{topic, operation, name, value}]}
// or {error}.
// Usage: node onvif_recorder.mjs NODE_MODULES HOST PORT USER PASSWORD
import { createRequire } from "module";
import { join, resolve } from "path";

const [modules, hostname, port, username, password] = process.argv.slice(2);
const { Cam } = createRequire(join(resolve(modules), "noop.js"))("onvif");

const call = (cam, method, ...args) => new Promise((resolve, reject) =>
    cam[method](...args, (error, result) => (error ? reject(error) : resolve(result))));

// The topic, operation and data item of one message, whatever the client's
// reading of the XML made of it.
function summary(message) {
    const topic = message.topic && (message.topic._ || message.topic);
    const inner = message.message && message.message.message;
    const item = inner && inner.data && inner.data.simpleItem;
    const first = Array.isArray(item) ? item[0] : item;
    return {
        topic: String(topic),
        operation: inner && inner.$ ? inner.$.PropertyOperation : "",
        name: first && first.$ ? first.$.Name : "",
        value: first && first.$ ? String(first.$.Value) : "",
    };
}

async function main() {
    const cam = new Cam({ hostname, port: Number(port), username, password, autoconnect: false, timeout: 70000 });
    await new Promise((resolve, reject) => cam.connect((error) => (error ? reject(error) : resolve())));
    const before = await call(cam, "getImagingSettings", {});
    await call(cam, "setImagingSettings", { brightness: 70, contrast: 30 });
    const after = await call(cam, "getImagingSettings", {});
    const configurations = await call(cam, "getConfigurations");
    const token = Object.values(configurations)[0].token;
    const options = await call(cam, "getConfigurationOptions", token);
    const events = [];
    await new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error("no motion came")), 60000);
        cam.on("eventsError", (error) => { clearTimeout(timer); reject(error); });
        cam.on("event", (message) => {
            events.push(summary(message));
            const started = events.filter((e) => e.operation === "Changed" && e.value === "true");
            if (started.length >= 2) {
                clearTimeout(timer);
                resolve();
            }
        });
    });
    cam.removeAllListeners("event");
    return {
        imaging: {
            before: { brightness: before.brightness, contrast: before.contrast },
            after: { brightness: after.brightness, contrast: after.contrast },
        },
        ptz: { token, spaces: options.ptzspaces.map((space) => space.uri) },
        events,
    };
}

main().then(
    (result) => { process.stdout.write(JSON.stringify(result)); process.exit(0); },
    (error) => { process.stdout.write(JSON.stringify({ error: String(error.message || error) })); process.exit(0); });
