#include "orv_lib/platform/sound/tones.h"

#include <alsa/asoundlib.h>

#include <cmath>
#include <numbers>

QByteArray MakeTonesPcm(const QList<TTone> &Tones, int SampleRate)
{
    qsizetype total = 0;
    for (const TTone &t : Tones)
        total += qsizetype(SampleRate) * std::max(t.Milliseconds, 0) / 1000;
    QByteArray out(total * qsizetype(sizeof(qint16)), '\0');
    auto *samples = reinterpret_cast<qint16 *>(out.data());
    const int fade = std::max(SampleRate / 1000, 1);
    qsizetype at = 0;
    for (const TTone &t : Tones) {
        const qsizetype n = qsizetype(SampleRate) * std::max(t.Milliseconds, 0) / 1000;
        for (qsizetype i = 0; i < n; ++i) {
            double gain = 0.5;
            if (i < fade)
                gain *= double(i) / fade;
            else if (n - i < fade)
                gain *= double(n - i) / fade;
            const double v = t.Frequency > 0
                                 ? std::sin(2 * std::numbers::pi * t.Frequency * double(i) / SampleRate) * gain
                                 : 0.0;
            samples[at++] = qint16(std::lround(v * 32767));
        }
    }
    return out;
}

namespace tones_cpp {

// The library's own diagnostics go nowhere: a failure reaches the caller.
void quiet(const char *, int, const char *, int, const char *, ...) {}

} // namespace tones_cpp

bool PlayPcm(const QByteArray &Samples, int SampleRate, QString *Error)
{
    static const bool silenced = (snd_lib_error_set_handler(tones_cpp::quiet), true);
    Q_UNUSED(silenced);
    const auto fail = [&](const char *step, int code) {
        if (Error)
            *Error = QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(snd_strerror(code)));
        return false;
    };
    snd_pcm_t *pcm = nullptr;
    int rc = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
    if (rc < 0)
        return fail("open", rc);
    rc = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, unsigned(SampleRate), 1,
                            200000);
    if (rc < 0) {
        snd_pcm_close(pcm);
        return fail("set up", rc);
    }
    const auto *data = reinterpret_cast<const qint16 *>(Samples.constData());
    snd_pcm_uframes_t left = snd_pcm_uframes_t(Samples.size() / qsizetype(sizeof(qint16)));
    while (left > 0) {
        snd_pcm_sframes_t written = snd_pcm_writei(pcm, data, left);
        if (written < 0)
            written = snd_pcm_recover(pcm, int(written), 1);
        if (written < 0) {
            snd_pcm_close(pcm);
            return fail("write", int(written));
        }
        data += written;
        left -= snd_pcm_uframes_t(written);
    }
    snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
    return true;
}
