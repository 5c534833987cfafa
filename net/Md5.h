#pragma once

#include <QByteArray>
#include <cstdint>

// MD5 message digest (RFC 1321) with the classic init / update / final
// interface on a caller-owned context. The device-record commands carry the
// raw 16-byte digest of a password, so the raw form is the result here; the
// Digest authorization header hashes with QCryptographicHash instead.
struct Md5Context
{
    std::uint32_t state[4];   // A, B, C, D
    std::uint32_t count[2];   // message length in bits, low word first
    unsigned char buffer[64]; // bytes of the block being filled
};

// Puts the context into the initial state, with a message length of 0.
void md5Init(Md5Context *context);

// Feeds length bytes; any length is accepted, including 0 and runs that
// cross 64-byte block boundaries. input may be null when length is 0.
void md5Update(Md5Context *context, const unsigned char *input, std::uint32_t length);

// Writes the 16 raw digest bytes, then clears the whole context.
void md5Final(unsigned char digest[16], Md5Context *context);

// Convenience for the common one-shot case: the 16 raw digest bytes of data.
QByteArray md5Digest(const QByteArray &data);
