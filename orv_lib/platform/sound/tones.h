#pragma once
// Tones played on the machine's default sound device: the samples are made
// here (16-bit signed mono), the device is the sound system's default.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

struct TTone
{
    int Frequency = 0; // Hz; 0 is silence
    int Milliseconds = 0;
};

// The samples of the tones one after the other, each a sine wave faded in
// and out over a millisecond so that no click is heard between them.
QByteArray MakeTonesPcm(const QList<TTone> &Tones, int SampleRate);

// Plays the samples on the default device and waits until they are heard;
// false with the reason in Error when there is no usable device.  Blocks:
// call it off the user-interface thread.
bool PlayPcm(const QByteArray &Samples, int SampleRate, QString *Error = nullptr);
