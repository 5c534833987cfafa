#pragma once

// What a request asks of a device, which decides how long its answer may
// take. A device answers a read from what it has. A change it often answers
// only once the work is done (its account store written, its web server or
// encoder restarted), well after a read would have come back; called a
// failure at the read's bound, it is a change the device made all the same.
enum class RequestKind {
    Read,   // a page, a view of settings, a progress poll, a serial number, a picture
    Change, // a password, the clock or zone, a codec, network settings, a reset, a reboot
};

// How long the answer to a request of that kind may take, in milliseconds:
// the HTTP time-out setting for a read, the command time-out setting for a
// change. A device's datagram answer to a change is waited for as long.
int answerBoundMs(RequestKind kind);
