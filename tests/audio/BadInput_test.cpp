// Damaged and odd local files: no crash, no hang; either they play and end, or the player
// reports OnStreamError at once.
#include "AudioTestKit.h"
#include "support/Wav.h"

#include <QElapsedTimer>
#include <QtEndian>

using namespace AudioTestKit;

namespace {
// A four-channel ProTracker module written byte by byte: one pattern at speed 1 (64 rows of
// 20 ms), a looped square-wave sample played on row 0.
QByteArray TinyModule()
{
    QByteArray m(20, '\0');
    m.replace(0, 4, "tiny");
    for (int s = 0; s < 31; ++s) {
        QByteArray header(30, '\0');
        if (s == 0) {
            header[22] = 0;
            header[23] = 16;  // 16 words
            header[25] = 64;  // volume
            header[29] = 16;  // loop of 16 words
        }
        m += header;
    }
    m += char(1);    // song length
    m += char(127);  // restart
    m += QByteArray(128, '\0');
    m += "M.K.";
    QByteArray pattern(64 * 4 * 4, '\0');
    pattern[0] = char(0x01);  // sample 1 (high nibble 0), period 428 (C-2)
    pattern[1] = char(0xAC);
    pattern[2] = char(0x1F);  // sample 1 (low nibble), effect F: speed
    pattern[3] = char(0x01);
    m += pattern;
    for (int i = 0; i < 32; ++i)
        m += char(i < 16 ? 100 : -100);
    return m;
}

class BadInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUpLayer();
        player = std::make_unique<TBassSimpleFX>(nullptr);
        player->OnStreamError = [this](TBassSimple*) { events << "error"; };
        player->OnPlay = [this](TBassSimple*) { events << "play"; };
        player->OnEndPlay = [this](TBassSimple*) { events << "end"; };
        player->OnMessage = [this](const QString& text, const QString&) { events << "message:" + text; };
    }
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.path() + "/" + name;
        EXPECT_TRUE(WriteAll(path, bytes));
        return path;
    }
    // Plays `path`; returns the events once it has ended or failed (at most `ms`).
    QStringList PlayToEnd(const QString& path, int ms = 4000)
    {
        events.clear();
        QElapsedTimer t;
        t.start();
        player->Play(path);
        EXPECT_LT(t.elapsed(), 1000) << path.toStdString();
        TestEnv::WaitFor([&] { return events.contains("end") || events.contains("error"); }, ms);
        return events;
    }
    QTemporaryDir dir;
    std::unique_ptr<TBassSimpleFX> player;
    QStringList events;
};
}

TEST_F(BadInput, UnplayableFilesGiveStreamError)
{
    const QByteArray module = TinyModule();
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty.mp3", QByteArray()},
        {"nochannels.wav", Wav::Header(0, 44100, 1000, 1036) + QByteArray(1000, '\1')},
        {"zerorate.wav", Wav::Header(2, 0, 1000, 1036) + QByteArray(1000, '\1')},
        {"junk.mp3", QByteArray(5000, '\xAB')},
        {"junk.xm", QByteArray("Extended Module: ") + QByteArray(40, '\xFF')},
        {"html.ogg", "<html><body>not audio</body></html>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlayToEnd(Write(c.name, c.bytes), 100), QStringList({"error"})) << c.name;
        EXPECT_EQ(player->Status(), -1) << c.name;
    }
}

TEST_F(BadInput, DamagedButPlayableFilesEndNormally)
{
    const QString mp3 = Tone(dir.path(), "full.mp3", 440, 1.0);
    ASSERT_FALSE(mp3.isEmpty());
    const QByteArray whole = ReadAll(mp3);
    const QByteArray frames = Wav::Sine16(440, 22050, 2, 44100, 8000);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"truncated.mp3", whole.left(whole.size() / 2 + 77)},  // cut inside a frame
        {"huge.wav", Wav::Header(2, 44100, 0xFFFFFFF0u, 0xFFFFFFFFu) + frames},
        {"short-data.wav", Wav::Header(2, 44100, 1u << 20, (1u << 20) + 36) + frames},
    };
    for (const auto& c : cases) {
        const QStringList got = PlayToEnd(Write(c.name, c.bytes));
        EXPECT_EQ(got, QStringList({"play", "end"})) << c.name;
        EXPECT_EQ(player->Status(), -1);
    }
}

TEST_F(BadInput, TinyModulePlaysAndCorruptModuleIsHarmless)
{
    const QByteArray module = TinyModule();
    const QString mod = Write("tiny.mod", module);
    events.clear();
    player->Play(mod);
    ASSERT_EQ(player->Status(), 1) << events.join(",").toStdString();
    EXPECT_NEAR(player->SecondsLength(), 1.28, 0.1);
    EXPECT_EQ(player->Channels(), 2);
    ASSERT_TRUE(TestEnv::WaitFor([&] { return events.contains("end"); }, 4000));
    // Damaged copies: cut in the pattern, or the sample length claiming far more than is there.
    QByteArray claims = module;
    claims[42] = char(0x7F);
    claims[43] = char(0xFF);
    for (const QByteArray& bad : {module.left(1200), claims}) {
        const QStringList got = PlayToEnd(Write("bad.mod", bad));
        EXPECT_TRUE(got == QStringList({"error"}) || got == QStringList({"play", "end"})) << got.join(",").toStdString();
    }
}
