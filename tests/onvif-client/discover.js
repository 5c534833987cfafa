#!/usr/bin/env node
// Interoperability check, run on the pc side of the lab (scripts/labnet): the
// "onvif" package from the npm registry sends its own WS-Discovery Probe to
// the multicast group and must find every device of the site that speaks
// ONVIF, each reply a SOAP message it can read, related to its Probe, naming
// the device's endpoint, types, scopes and transport address. Exits 0 when
// all holds, 1 otherwise (a missing package included).
'use strict';

const fs = require('fs');
const crypto = require('crypto');

function fail(message) {
    console.error('onvif-client: FAIL: ' + message);
    process.exitCode = 1;
}

// The probe goes to a multicast group: only inside the lab's own namespace.
function refusal() {
    if (process.env.VEXTRA_LAB !== '1' || !process.env.VEXTRA_LAB_NETNS)
        return 'VEXTRA_LAB is not set (run through scripts/labnet)';
    const own = fs.statSync('/proc/self/ns/net');
    const host = process.env.VEXTRA_LAB_HOST_NETNS || '';
    if (!host)
        return 'VEXTRA_LAB_HOST_NETNS is not set';
    if (host === own.dev + ':' + own.ino)
        return 'this is the host network namespace';
    return '';
}

function loadClient() {
    try {
        return require('onvif');
    } catch (error) {
        console.error('onvif-client: FAIL: the npm package "onvif" is not installed in ' + __dirname +
            ' (scripts/test runs "npm ci" there; the registry must be reachable): ' + error.message);
        process.exit(1);
    }
}

function speaksOnvif(device) {
    return device.family === 'ONVIF' || device.onvif === true ||
        (typeof device.onvif === 'object' && device.onvif !== null);
}

function expectedDevice(device) {
    const options = typeof device.onvif === 'object' && device.onvif !== null ? device.onvif : {};
    const hardware = options.hardware || device.model;
    const name = options.name || device.name || hardware;
    // This site states every web port other than 80 as onvif.httpPort or http.port.
    const port = options.httpPort || (device.http && device.http.port) || 80;
    const host = options.xaddrHost || device.ip;
    return {
        mac: device.mac.replace(/[:-]/g, '').toLowerCase(),
        ip: device.ip,
        xaddrs: 'http://' + host + (port === 80 ? '' : ':' + port) + '/onvif/device_service',
        hardwareScope: 'onvif://www.onvif.org/hardware/' + encodeURIComponent(hardware),
        nameScope: 'onvif://www.onvif.org/name/' + encodeURIComponent(name),
    };
}

function textOf(value) {
    // xml2js gives a plain string, or {_: text} when the element has attributes.
    return typeof value === 'object' && value !== null ? value._ : value;
}

function main() {
    const why = refusal();
    if (why) {
        fail('not in a private lab network, refusing to run: ' + why);
        return;
    }
    const onvif = loadClient();
    const site = JSON.parse(fs.readFileSync(process.env.VEXTRA_LAB_SITE, 'utf8'));
    const expected = new Map();
    for (const device of site.devices.filter(speaksOnvif)) {
        const e = expectedDevice(device);
        expected.set(e.mac, e);
    }
    if (expected.size === 0) {
        fail('the site has no ONVIF device');
        return;
    }

    const messageId = crypto.randomUUID();
    const replies = new Map(); // endpoint address -> {data, rinfo, xml}
    const errors = [];
    onvif.Discovery.on('error', (error) => errors.push(String(error)));
    onvif.Discovery.on('device', (data, rinfo, xml) => {
        const match = data.probeMatches && data.probeMatches.probeMatch;
        const address = match && textOf(match.endpointReference && match.endpointReference.address);
        replies.set(String(address), { match, rinfo, xml });
    });

    onvif.Discovery.probe({
        timeout: 3000,
        resolve: false, // no Cam objects: they would start talking SOAP to every device
        messageId,
        device: process.env.VEXTRA_LAB_IFACE,
    }, (error) => {
        if (error)
            fail('discovery reported: ' + [].concat(error).join('; '));
        for (const e of errors)
            fail('unreadable reply: ' + e);

        const seen = new Set();
        for (const [address, reply] of replies) {
            const uuid = /^urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-([0-9a-f]{12})$/.exec(address);
            if (!uuid) {
                fail('endpoint address is not a UUID URN: ' + address);
                continue;
            }
            const device = expected.get(uuid[1]);
            if (!device) {
                fail('a device the site does not have answered: ' + address);
                continue;
            }
            seen.add(uuid[1]);
            const where = address + ' (' + device.ip + ')';
            const relatesTo = /<(?:\w+:)?RelatesTo[^>]*>([^<]*)</.exec(reply.xml);
            if (!relatesTo || relatesTo[1].trim() !== 'urn:uuid:' + messageId)
                fail(where + ': RelatesTo is ' + (relatesTo ? relatesTo[1] : 'missing') + ', not our MessageID');
            if (reply.rinfo.address !== device.ip)
                fail(where + ': the reply came from ' + reply.rinfo.address);
            const types = String(textOf(reply.match.types)).split(/\s+/);
            if (!types.some((t) => /(^|:)NetworkVideoTransmitter$/.test(t)))
                fail(where + ': Types ' + types.join(' ') + ' lack NetworkVideoTransmitter');
            const scopes = String(textOf(reply.match.scopes)).split(/\s+/);
            for (const scope of [device.hardwareScope, device.nameScope]) {
                if (!scopes.includes(scope))
                    fail(where + ': scope ' + scope + ' missing from ' + scopes.join(' '));
            }
            const xaddrs = String(textOf(reply.match.XAddrs)).trim();
            if (xaddrs !== device.xaddrs)
                fail(where + ': XAddrs ' + xaddrs + ', expected ' + device.xaddrs);
        }
        for (const [mac, device] of expected) {
            if (!seen.has(mac))
                fail('not found: the device at ' + device.ip + ' (MAC ' + mac + ')');
        }

        // The Probe reached the devices through the multicast group.
        const log = fs.readFileSync(process.env.VEXTRA_SIM_LOG, 'utf8').split('\n').filter(Boolean).map(JSON.parse);
        const probe = log.find((e) => e.event === 'rx' && e.family === 'ONVIF' && e.messageId === 'urn:uuid:' + messageId);
        if (!probe)
            fail('the simulator never saw our Probe');
        else if (probe.to !== '239.255.255.250' || probe.command !== 'probe')
            fail('our Probe arrived as ' + JSON.stringify(probe));

        console.log('onvif-client: ' + seen.size + ' of ' + expected.size + ' ONVIF devices found' +
            (process.exitCode ? '' : ', all replies well formed'));
    });
}

main();
