// The tones' samples: lengths, pitch (zero crossings), the fades at the
// joins; and playing without a usable device failing with a reason.
#include "orv_lib/platform/sound/tones.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace test_tones_cpp {

QList<qint16> samples(const QByteArray &pcm)
{
    const auto *d = reinterpret_cast<const qint16 *>(pcm.constData());
    return QList<qint16>(d, d + pcm.size() / 2);
}

int crossings(const QList<qint16> &s, qsizetype from, qsizetype to)
{
    int n = 0;
    for (qsizetype i = from + 1; i < to; ++i)
        if ((s[i - 1] < 0) != (s[i] < 0))
            ++n;
    return n;
}

TEST(Tones, TheNewMessageTonesHaveTheirLengthsAndPitches)
{
    const QList<qint16> s = samples(MakeTonesPcm({{880, 75}, {440, 150}}, 44100));
    const qsizetype first = 44100 * 75 / 1000, second = 44100 * 150 / 1000;
    ASSERT_EQ(s.size(), first + second);
    // Two crossings a period: 880 Hz over 75 ms, 440 Hz over 150 ms.
    EXPECT_NEAR(crossings(s, 0, first), 2 * 880 * 75 / 1000, 2);
    EXPECT_NEAR(crossings(s, first, s.size()), 2 * 440 * 150 / 1000, 2);
    // Faded at the ends and the join (no click), loud in between.
    EXPECT_EQ(s.first(), 0);
    EXPECT_LT(std::abs(s[first - 1]), 1000);
    EXPECT_LT(std::abs(s[first]), 1000);
    qint16 peak = 0;
    for (qint16 v : s)
        peak = std::max<qint16>(peak, qint16(std::abs(v)));
    EXPECT_GT(peak, 15000);
    EXPECT_TRUE(MakeTonesPcm({{440, 0}, {440, -5}}, 44100).isEmpty());
}

TEST(Tones, NoDeviceIsAFailureWithItsReason)
{
    // An empty configuration: the default device does not exist.
    qputenv("ALSA_CONFIG_PATH", "/dev/null");
    QString error;
    EXPECT_FALSE(PlayPcm(MakeTonesPcm({{880, 5}}, 8000), 8000, &error));
    EXPECT_TRUE(error.startsWith(QLatin1String("open: "))) << error.toStdString();
    qunsetenv("ALSA_CONFIG_PATH");
}

} // namespace test_tones_cpp
