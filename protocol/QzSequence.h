#pragma once

#include <QtGlobal>

// The counter that fills the sequence field of the maker's packets. There is
// one for the whole run: the scan engine owns it and hands it by reference to
// everything else that sends the maker's packets (the QZ network-setup
// dialog), so all of them count on from the same value. It moves on by one
// after each search probe the engine builds and after each broadcast round of
// the dialog; the packets of one round carry the same value.
//
// Not copyable: a copy would count on its own, and the next packet from the
// other side would repeat a number the devices have already seen.
class QzSequence
{
public:
    QzSequence() = default;
    QzSequence(const QzSequence &) = delete;
    QzSequence &operator=(const QzSequence &) = delete;

    // The value the next packet carries.
    quint32 current() const { return m_value; }

    // After a packet, or a round of packets, has been built.
    void advance() { ++m_value; }

    // Starts the count at value.
    QzSequence &operator=(quint32 value)
    {
        m_value = value;
        return *this;
    }

    friend bool operator==(const QzSequence &sequence, quint32 value) { return sequence.m_value == value; }
    friend bool operator!=(const QzSequence &sequence, quint32 value) { return sequence.m_value != value; }

private:
    quint32 m_value = 0;
};
