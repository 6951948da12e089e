// The light decoders (libsndfile, libmpg123) against FFmpeg on the same files, and FFmpeg loaded
// only for what they leave to it.
#include "AudioTestKit.h"
#include "audio/FfmpegModule.h"
#include "audio/Mpg123Source.h"
#include "audio/SndfileSource.h"
#include "audio/ffmpeg/FfmpegSource.h"

#include <QCoreApplication>
#include <QProcess>

#include <iostream>
#include <vector>

using namespace AudioTestKit;

namespace {
template <class Source>
std::vector<float> ReadAllFrames(Source& s)
{
    std::vector<float> all;
    std::vector<float> buf(4096 * size_t(s.Chans()));
    for (int n; (n = s.Read(buf.data(), 4096)) > 0;)
        all.insert(all.end(), buf.begin(), buf.begin() + ptrdiff_t(n) * s.Chans());
    return all;
}

// A signal that differs at every instant: a rising chirp plus a tone, so a misplaced seek shows.
QString Chirp(const QString& dir, const QString& name, int channels, const QStringList& codec)
{
    const QString path = dir + "/" + name;
    const QString one = "0.4*sin(2*PI*(200+300*t)*t)+0.2*sin(2*PI*1234*t)";
    const bool ok = Ffmpeg(QStringList{"-f", "lavfi", "-i",
                                       "aevalsrc=" + (channels == 1 ? one : one + "|" + one) + ":s=44100:d=4"}
                           + codec + QStringList{path});
    return ok ? path : QString();
}

// The FFmpeg module is mapped into this process (by the layer, or by a plug-in). This test
// program links FFmpeg's classes itself, so libavcodec being mapped says nothing here.
bool ModuleMapped()
{
    return ReadAll("/proc/self/maps").contains("/orvffmpeg.so");
}

// The light decoder of `path` by its name: MPEG audio is libmpg123's, the rest libsndfile's.
std::unique_ptr<AudioSource> OpenLight(const QString& path, int* error)
{
    if (path.endsWith(".mp3")) {
        auto s = std::make_unique<Mpg123Source>();
        return s->OpenFile(path.toStdString(), error) ? std::move(s) : nullptr;
    }
    auto s = std::make_unique<SndfileSource>();
    return s->OpenFile(path.toStdString(), error) ? std::move(s) : nullptr;
}
}

// Same length and samples as FFmpeg gives (encoder delay and padding taken off alike), and every
// seek lands on the exact sample.
TEST(LightDecoders, DecodeLikeFfmpegAndSeekExactly)
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        int channels;
        QStringList codec;
        double tolerance;  // against FFmpeg's decoder
    } cases[] = {
        {"pcm.wav", 2, {}, 1e-6},
        {"mono.wav", 1, {}, 1e-6},
        {"pcm.aiff", 2, {}, 1e-6},
        {"vbr.mp3", 2, {"-c:a", "libmp3lame", "-q:a", "2"}, 2e-3},
        {"cbr.mp3", 2, {"-c:a", "libmp3lame", "-b:a", "128k"}, 2e-3},
        {"vorbis.ogg", 2, {"-c:a", "libvorbis", "-q:a", "4"}, 2e-3},
    };
    for (const auto& c : cases) {
        const QString path = Chirp(dir.path(), c.name, c.channels, c.codec);
        ASSERT_FALSE(path.isEmpty()) << c.name;
        FfmpegSource reference;
        int error = 0;
        ASSERT_TRUE(reference.OpenFile(path.toStdString(), "", &error)) << c.name;
        const std::unique_ptr<AudioSource> whole = OpenLight(path, &error);
        ASSERT_TRUE(whole) << c.name << " " << error;
        EXPECT_EQ(whole->Chans(), c.channels) << c.name;
        EXPECT_EQ(whole->Rate(), 44100) << c.name;
        const std::vector<float> ref = ReadAllFrames(reference);
        const std::vector<float> all = ReadAllFrames(*whole);
        EXPECT_EQ(whole->LengthFrames(), int64_t(all.size()) / c.channels) << c.name;
        ASSERT_EQ(all.size(), ref.size()) << c.name;
        double worst = 0;
        for (size_t i = 0; i < all.size(); ++i)
            worst = std::max(worst, double(std::fabs(all[i] - ref[i])));
        EXPECT_LT(worst, c.tolerance) << c.name;
        for (const int64_t target : {int64_t(12345), int64_t(2 * 44100 + 777), int64_t(65536)}) {
            const std::unique_ptr<AudioSource> s = OpenLight(path, &error);
            ASSERT_TRUE(s);
            ASSERT_TRUE(s->Seek(target));
            std::vector<float> got(2048 * size_t(c.channels));
            ASSERT_EQ(s->Read(got.data(), 2048), 2048);
            double off = 0;
            for (size_t i = 0; i < got.size(); ++i)
                off = std::max(off, double(std::fabs(got[i] - all[size_t(target) * size_t(c.channels) + i])));
            EXPECT_LT(off, 1e-6) << c.name << " at " << target;
        }
    }
}

TEST(LightDecoders, LeaveOtherFormatsToFfmpeg)
{
    QTemporaryDir dir;
    const QString flac = Tone(dir.path(), "t.flac", 440, 0.3);
    const QString six = Tone(dir.path(), "six.wav", 440, 0.3, 44100, 2, {"-ac", "6"});
    const QString junk = dir.path() + "/junk.mp3";
    ASSERT_TRUE(WriteAll(junk, QByteArray(5000, 'x')));
    const struct {
        QString path;
        int error;
    } cases[] = {
        {flac, BASS_ERROR_FILEFORM},
        {six, BASS_ERROR_FILEFORM},
        {junk, BASS_ERROR_FILEFORM},
        {dir.path() + "/missing.mp3", BASS_ERROR_FILEOPEN},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.path.isEmpty());
        for (const QString& as : {c.path, c.path + ".mp3"}) {  // each decoder in turn
            if (as != c.path && !QFile::copy(c.path, as))
                continue;  // the missing file stays missing
            int error = 0;
            EXPECT_FALSE(OpenLight(as, &error)) << as.toStdString();
            EXPECT_EQ(error, c.error) << as.toStdString();
        }
    }
}

// The child: with the layer set up as the program does it (plug-ins loaded), local MP3, Ogg and
// WAV files and a memory block open without FFmpeg; a six-channel WAV needs it and loads it. Run in a process of its own by the test below, so that nothing else
// has loaded the module before.
TEST(LightDecoders, DISABLED_Child)
{
    SetUpLayer();
    QTemporaryDir dir;
    const QString mp3 = Tone(dir.path(), "t.mp3", 440, 0.5, 44100, 2, {"-c:a", "libmp3lame"});
    const QString ogg = Tone(dir.path(), "t.ogg", 440, 0.5, 44100, 2, {"-c:a", "libvorbis"});
    const QString wav = Tone(dir.path(), "t.wav", 440, 0.5, 48000, 1);
    const QString six = Tone(dir.path(), "six.wav", 440, 0.5, 44100, 2, {"-ac", "6"});
    ASSERT_FALSE(mp3.isEmpty() || ogg.isEmpty() || wav.isEmpty() || six.isEmpty());
    const QByteArray block = ReadAll(mp3);
    std::vector<HSTREAM> opened;
    for (const QString& path : {mp3, ogg, wav})
        opened.push_back(BASS_StreamCreateFile(FALSE, path.toUtf8().constData(), 0, 0, 0));
    opened.push_back(BASS_StreamCreateFile(TRUE, block.constData(), 0, QWORD(block.size()), 0));
    for (HSTREAM h : opened)
        std::cout << "LIGHT=" << (h != 0) << std::endl;
    std::cout << "LOADED_BEFORE=" << (FfmpegModuleLoaded() || ModuleMapped()) << std::endl;
    const HSTREAM h = BASS_StreamCreateFile(FALSE, six.toUtf8().constData(), 0, 0, 0);
    std::cout << "SIX=" << (h != 0) << " LOADED_AFTER=" << (FfmpegModuleLoaded() && ModuleMapped()) << std::endl;
    for (HSTREAM o : opened)
        BASS_StreamFree(o);
    BASS_StreamFree(h);
}

TEST(LightDecoders, FfmpegIsLoadedOnlyWhenNeeded)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=LightDecoders.DISABLED_Child"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(out.count("LIGHT=1"), 4) << out.toStdString();
    EXPECT_TRUE(out.contains("LOADED_BEFORE=0")) << out.toStdString();
    EXPECT_TRUE(out.contains("SIX=1 LOADED_AFTER=1")) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
}
