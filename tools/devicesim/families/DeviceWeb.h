#pragma once

class Device;

namespace DeviceWeb {

// The port a device tells PCs its web interface is on, read from the keys
// its protocol announces it in: "onvif.httpPort" (the WS-Discovery transport
// address), "ports.web" (device record), "ports.http" (the maker's packet,
// encoder protocol), "httpPort" (HITRON, OMV, TRUEN), "webPort" (OSTREL);
// otherwise its HTTP server's port, otherwise 80.
int advertisedPort(const Device &device);

} // namespace DeviceWeb
