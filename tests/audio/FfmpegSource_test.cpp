// Decoding and sample-exact seeking of local files (the layer's FFmpeg source used directly).
#include "AudioTestKit.h"
#include "audio/ffmpeg/FfmpegSource.h"

#include <vector>

using namespace AudioTestKit;

namespace {
std::vector<float> ReadAllFrames(FfmpegSource& s)
{
    std::vector<float> all;
    std::vector<float> buf(4096 * size_t(s.Chans()));
    for (int n; (n = s.Read(buf.data(), 4096)) > 0;)
        all.insert(all.end(), buf.begin(), buf.begin() + ptrdiff_t(n) * s.Chans());
    return all;
}

// A signal that differs at every instant: a rising chirp plus a tone, so a misplaced seek shows.
QString Chirp(const QString& dir, const QString& name, const QStringList& codec)
{
    const QString path = dir + "/" + name;
    const bool ok = Ffmpeg(QStringList{"-f", "lavfi", "-i",
                                       "aevalsrc=0.4*sin(2*PI*(200+300*t)*t)+0.2*sin(2*PI*1234*t):s=44100:d=4"}
                           + codec + QStringList{path});
    return ok ? path : QString();
}
}

TEST(FfmpegSource, SeekLandsOnTheExactSample)
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        QStringList codec;
        double tolerance;
    } cases[] = {
        {"pcm.wav", {}, 1e-6},
        {"vbr.mp3", {"-c:a", "libmp3lame", "-q:a", "2"}, 2e-3},
        {"cbr.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}, 2e-3},
        {"vorbis.ogg", {"-c:a", "libvorbis", "-q:a", "4"}, 2e-3},
    };
    for (const auto& c : cases) {
        const QString path = Chirp(dir.path(), c.name, c.codec);
        ASSERT_FALSE(path.isEmpty()) << c.name;
        FfmpegSource whole;
        int error = 0;
        ASSERT_TRUE(whole.OpenFile(path.toStdString(), "mp3,ogg,wav,aiff", &error)) << c.name << " " << error;
        const std::vector<float> ref = ReadAllFrames(whole);
        ASSERT_GT(ref.size(), size_t(3 * 44100));
        for (const int64_t target : {int64_t(12345), int64_t(2 * 44100 + 777), int64_t(65536)}) {
            FfmpegSource s;
            ASSERT_TRUE(s.OpenFile(path.toStdString(), "mp3,ogg,wav,aiff", &error));
            ASSERT_TRUE(s.Seek(target));
            std::vector<float> got(2048 * size_t(s.Chans()));
            ASSERT_EQ(s.Read(got.data(), 2048), 2048);
            double worst = 0;
            for (size_t i = 0; i < got.size(); ++i)
                worst = std::max(worst, double(std::fabs(got[i] - ref[size_t(target) * size_t(s.Chans()) + i])));
            EXPECT_LT(worst, c.tolerance) << c.name << " at " << target;
        }
    }
}

TEST(FfmpegSource, BuiltInListRefusesOtherFormats)
{
    QTemporaryDir dir;
    const QString flac = Tone(dir.path(), "t.flac", 440, 0.3);
    FfmpegSource s;
    int error = 0;
    EXPECT_FALSE(s.OpenFile(flac.toStdString(), "mp3,ogg,wav,aiff", &error));
    EXPECT_EQ(error, BASS_ERROR_FILEFORM);
    FfmpegSource any;
    EXPECT_TRUE(any.OpenFile(flac.toStdString(), "", &error));
    EXPECT_EQ(any.FormatName(), "flac");
}
