// The player on the real layer (dummy driver) with generated files.
#include "AudioTestKit.h"

#include <QCoreApplication>
#include <QFileInfo>

using namespace AudioTestKit;

namespace {
// Records the notifications of a player in order.
struct Recorder {
    // events gets one tag per notification in arrival order; messages gets caption|text for each
    // OnMessage.
    QStringList events;
    QStringList messages;
    void Attach(TBassSimple& p)
    {
        p.OnPlay = [this](TBassSimple*) { events << "play"; };
        p.OnStop = [this](TBassSimple*) { events << "stop"; };
        p.OnEndPlay = [this](TBassSimple*) { events << "end"; };
        p.OnReady = [this](TBassSimple*) { events << "ready"; };
        p.OnFree = [this](TBassSimple*) { events << "free"; };
        p.OnChangePosition = [this](TBassSimple*) { events << "pos"; };
        p.OnStreamError = [this](TBassSimple*) { events << "error"; };
        // Title events carry the player's title as it is when the notification runs.
        p.OnTitleChange = [this, &p](TBassSimple*) { events << "title:" + p.title; };
        p.OnMessage = [this](const QString& text, const QString& caption) { messages << caption + "|" + text; };
    }
};

// ID3v1 record with `artist` and `title` (bytes as given).
QByteArray Id3v1(const QByteArray& artist, const QByteArray& title)
{
    // A 128-byte ID3v1 block: TAG at 0, the title at 3, the artist at 33, zeros elsewhere. Fields
    // are neither padded nor cut, so each input must fit its 30 bytes or it overwrites the next
    // field.
    QByteArray tag(128, '\0');
    tag.replace(0, 3, "TAG");
    tag.replace(3, title.size(), title);
    tag.replace(33, artist.size(), artist);
    return tag;
}

class Player : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets the layer, a valid temporary directory and a fresh player with the
        // recorder attached.
        SetUpLayer();
        ASSERT_TRUE(dir.isValid());
        player = std::make_unique<TBassSimpleFX>(nullptr);
        rec.Attach(*player);
    }
    QString Wav(const QString& name = "tone.wav", double seconds = 1.0)
    {
        // A 440 Hz tone of the given length, written into the test directory.
        const QString path = Tone(dir.path(), name, 440, seconds);
        EXPECT_FALSE(path.isEmpty());
        return path;
    }
    QTemporaryDir dir;
    std::unique_ptr<TBassSimpleFX> player;
    Recorder rec;
};
}

TEST_F(Player, PlaysFileThenStopComesBeforeEndPlay)
{
    const QString wav = Wav("tone.wav", 0.6);
    player->Play(wav);
    EXPECT_EQ(player->Status(), 1);
    // Opening reports ready, then the title, which is the file name, then play.
    EXPECT_EQ(rec.events, QStringList({"ready", "title:tone.wav", "play"}));
    EXPECT_NEAR(player->SecondsLength(), 0.6, 1e-6);
    // 0.6 s is shown as 00:01.
    EXPECT_EQ(player->TimeLength(), "00:01");
    EXPECT_EQ(player->kHz(), 44100);
    EXPECT_EQ(player->Channels(), 2);
    EXPECT_EQ(player->ChannelsText(), "stereo");
    // kbps is the file size in bytes over seconds × 125, rounded: 0.6 s of 44.1 kHz 16-bit stereo
    // is 105840 bytes plus the header, and that over 75 gives 1412.
    EXPECT_EQ(player->kbps(), int(QFileInfo(wav).size() / (0.6 * 125) + 0.5));  // 1412 with the header
    EXPECT_FALSE(player->Radio());
    ASSERT_TRUE(TestEnv::WaitFor([&] { return rec.events.contains("end"); }, 3000));
    // At the end stop comes before end; the handle goes to 0, but the file name stays.
    EXPECT_EQ(rec.events.mid(3), QStringList({"stop", "end"}));
    EXPECT_EQ(player->Status(), -1);
    EXPECT_EQ(player->filename(), wav);
    EXPECT_EQ(player->Stream, 0u);
}

TEST_F(Player, EmptyNameRestartsResumesOrReopens)
{
    const QString wav = Wav("tone.wav", 2.0);
    player->Play(wav);
    ASSERT_TRUE(TestEnv::WaitFor([&] { return player->SecondsPosition() > 0.4; }, 2000));
    player->Play();  // playing: from the beginning
    EXPECT_LT(player->SecondsPosition(), 0.1);
    ASSERT_TRUE(TestEnv::WaitFor([&] { return player->SecondsPosition() > 0.3; }, 2000));
    player->Pause();
    EXPECT_EQ(player->Status(), 2);
    const double at = player->SecondsPosition();
    player->Play();  // paused: resumes where it was
    EXPECT_EQ(player->Status(), 1);
    EXPECT_NEAR(player->SecondsPosition(), at, 0.05);
    player->Stop();
    EXPECT_EQ(player->Status(), -1);
    rec.events.clear();
    player->Play();  // closed: reopens the remembered file
    EXPECT_EQ(player->Status(), 1);
    EXPECT_EQ(rec.events, QStringList({"ready", "title:tone.wav", "play"}));
}

TEST_F(Player, OpenFileWithShortNamesUsesTheRememberedOne)
{
    const QString wav = Wav();
    // OpenFile opens without starting: status 0.
    player->OpenFile(wav);
    EXPECT_EQ(player->Status(), 0);
    player->FreeStream();
    // Names shorter than three characters fall back to the remembered file and open it again.
    for (const QString& shortName : {QString(), QString("a"), QString("ab")}) {
        player->OpenFile(shortName);
        EXPECT_EQ(player->Status(), 0) << shortName.toStdString();
        player->FreeStream();
    }
    // Reset also forgets the file name.
    player->Reset();
    EXPECT_TRUE(player->filename().isEmpty());
    player->OpenFile("abc");  // three characters: remembered, but CreateStream ignores it silently
    EXPECT_EQ(player->Status(), -1);
    EXPECT_EQ(player->filename(), "abc");
    player->OpenFile("");
    EXPECT_EQ(player->Status(), -1);
    // None of these shows a message.
    EXPECT_TRUE(rec.messages.isEmpty());
}

TEST_F(Player, RejectedFilesGiveTheirMessages)
{
    const QString missing = dir.path() + "/missing.mp3";
    // Three files that are refused: a missing one, one with no extension, and one with an
    // extension that is not audio.
    player->Play(missing);
    const QString noExt = dir.path() + "/noextension";
    ASSERT_TRUE(WriteAll(noExt, "data"));
    player->Play(noExt);
    const QString text = dir.path() + "/notes.txt";
    ASSERT_TRUE(WriteAll(text, "data"));
    player->Play(text);
    // The boxes come after the operation has returned, in order.
    EXPECT_TRUE(rec.messages.isEmpty());
    ASSERT_TRUE(TestEnv::WaitFor([&] { return rec.messages.size() >= 3; }, 2000));
    // Each message has the caption Error, and its text has the path after a CRLF.
    EXPECT_EQ(rec.messages, QStringList({"Error|Файл не найден\r\n" + missing,
                                         "Error|Неизвестный формат файла\r\n" + noExt,
                                         "Error|Неизвестный формат файла\r\n" + text}));
    // No notification is raised, and the last name tried is remembered.
    EXPECT_TRUE(rec.events.isEmpty());
    EXPECT_EQ(player->Status(), -1);
    EXPECT_EQ(player->filename(), text);
}

TEST_F(Player, ExtensionMatchIsBySubstringSoXdotMIsAModule)
{
    const QString odd = dir.path() + "/x.m";
    ASSERT_TRUE(WriteAll(odd, QByteArray(64, 'z')));  // not a module: the layer refuses it
    player->Play(odd);
    EXPECT_TRUE(rec.messages.isEmpty());
    // The name passes the extension check, so no message is shown; the layer then refuses the
    // data, which gives only the error notification.
    EXPECT_EQ(rec.events, QStringList({"error"}));
    EXPECT_EQ(player->Status(), -1);
}

TEST_F(Player, TitleFromId3v1)
{
    // A 0.5 s mp3 is written once, then rewritten for each case with an ID3v1 block appended.
    const QString mp3 = Tone(dir.path(), "song.mp3", 440, 0.5);
    ASSERT_FALSE(mp3.isEmpty());
    const QByteArray audio = ReadAll(mp3);
    const struct {
        QByteArray artist, title;
        QString expected;
    } cases[] = {
        {"Artist", "Song", "Artist - Song"},
        {"  Trimmed  ", " Both ", "Trimmed - Both"},
        {"A", "Single letter artist", "song.mp3"},
        {"\xCA\xE8\xED\xEE", "\xC3\xF0\xF3\xEF\xEF\xE0 \xEA\xF0\xEE\xE2\xE8", "Кино - Группа крови"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteAll(mp3, audio + Id3v1(c.artist, c.title)));
        player->Reset();
        player->OpenFile(mp3);
        EXPECT_EQ(player->title, c.expected);
        // IDv1Tag.id holds TAG after a tagged file is opened and non when the file has no tag.
        EXPECT_EQ(QByteArray(player->IDv1Tag.id, 3), "TAG");
    }
    ASSERT_TRUE(WriteAll(mp3, audio));
    player->Reset();
    player->OpenFile(mp3);
    EXPECT_EQ(player->title, "song.mp3");
    EXPECT_EQ(QByteArray(player->IDv1Tag.id, 3), "non");
}

TEST_F(Player, PauseOnAnUnstartedChannelAndVolumeLimits)
{
    player->Pause();  // nothing open: nothing happens
    player->Stop();
    EXPECT_TRUE(rec.events.isEmpty());
    // With nothing open, the getters return stereo, 0 kbps and position 0.
    EXPECT_EQ(player->ChannelsText(), "stereo");
    EXPECT_EQ(player->kbps(), 0);
    EXPECT_EQ(player->SecondsPosition(), 0.0);
    player->OpenFile(Wav());
    // Pause on a channel that is open but was never started gives status 2.
    player->Pause();
    EXPECT_EQ(player->Status(), 2);
    // The volume is clamped to 100, and the attribute is volume / 100.
    player->SetVolume(150);
    EXPECT_EQ(player->Volume(), 100);
    float vol = 0;
    ASSERT_TRUE(BASS_ChannelGetAttribute(player->Stream, BASS_ATTRIB_VOL, &vol));
    EXPECT_FLOAT_EQ(vol, 1.0f);
    player->SetVolume(40);
    ASSERT_TRUE(BASS_ChannelGetAttribute(player->Stream, BASS_ATTRIB_VOL, &vol));
    EXPECT_FLOAT_EQ(vol, 0.4f);
}

TEST_F(Player, SeekRaisesChangePositionAndKeepsVolume)
{
    player->SetVolume(30);
    player->Play(Wav("tone.wav", 2.0));
    // Setting the attribute to 1.0 past the player shows that the seek puts the stored 30 back.
    BASS_ChannelSetAttribute(player->Stream, BASS_ATTRIB_VOL, 1.0f);
    player->SetSecondsPosition(1.25);
    // The seek lands at 1.25 s; the track plays on from there (a busy machine may be a little on).
    EXPECT_GE(player->SecondsPosition(), 1.2);
    EXPECT_LT(player->SecondsPosition(), 1.75);
    ASSERT_TRUE(TestEnv::WaitFor([&] { return rec.events.contains("pos"); }, 2000));
    float vol = 0;
    BASS_ChannelGetAttribute(player->Stream, BASS_ATTRIB_VOL, &vol);
    EXPECT_FLOAT_EQ(vol, 0.3f);  // put back after the seek
    // One second is 44100 frames of 8 bytes each: two channels of 4-byte float samples.
    EXPECT_EQ(player->SecondsToBytes(1.0), 44100 * 8);
}

TEST_F(Player, StaleSyncsAreDropped)
{
    player->Play(Wav("a.wav", 2.0));
    const HSTREAM first = player->Stream;
    player->Play(Wav("b.wav", 2.0));
    ASSERT_NE(player->Stream, first);
    rec.events.clear();
    // Syncs called by hand with the replaced handle must be ignored; the two processEvents calls
    // let anything they posted to the event loop run.
    TBassSimple::EndSync(0, first, 0, player.get());
    TBassSimple::FreeSync(0, first, 0, player.get());
    TBassSimple::SetPosSync(0, first, 0, player.get());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(rec.events.isEmpty());
    EXPECT_EQ(player->Status(), 1);
    // The same sync with the current handle gives stop, then end.
    TBassSimple::EndSync(0, player->Stream, 0, player.get());  // the current one is handled
    ASSERT_TRUE(TestEnv::WaitFor([&] { return rec.events.contains("end"); }, 1000));
    EXPECT_EQ(rec.events, QStringList({"stop", "end"}));
}

TEST_F(Player, MemoryBlockPlaysWithoutTitle)
{
    const QByteArray block = ReadAll(Wav());
    player->title = "unchanged";
    // Playing from a byte block leaves the title alone and raises no title notification.
    player->Play(&block);
    EXPECT_EQ(player->Status(), 1);
    EXPECT_TRUE(player->Memory());
    EXPECT_EQ(player->title, "unchanged");
    EXPECT_EQ(rec.events, QStringList({"ready", "play"}));
    player->OpenFile("");  // memory mode: nothing happens
    EXPECT_EQ(player->Status(), 1);
    player->Reset();  // the block must outlive the channel
}

TEST_F(Player, SecondPlayerSharesTheSetUp)
{
    // A second TBassSimple reuses the shared set-up: BassInitialized stays true and
    // PluginExtensions stays unchanged, and two players play at once on different handles.
    const QString extensions = PluginExtensions;
    TBassSimple second(nullptr);
    EXPECT_TRUE(BassInitialized);
    EXPECT_EQ(PluginExtensions, extensions);
    second.Play(Wav());
    player->Play(Wav("other.wav"));
    EXPECT_EQ(second.Status(), 1);
    EXPECT_EQ(player->Status(), 1);
    EXPECT_NE(second.Stream, player->Stream);
}

TEST_F(Player, PluginAddsFormats)
{
    // Plug-in formats are added to the extension list as ;*.ext entries.
    EXPECT_TRUE(PluginExtensions.contains(";*.flac")) << PluginExtensions.toStdString();
    EXPECT_TRUE(PluginExtensions.contains("*.opus"));
    EXPECT_TRUE(PluginExtensions.contains("*.m4a"));
    const QString flac = Tone(dir.path(), "tone.flac", 440, 0.5);
    ASSERT_FALSE(flac.isEmpty());
    player->Play(flac);
    EXPECT_EQ(player->Status(), 1);
    EXPECT_NEAR(player->SecondsLength(), 0.5, 0.01);
    // The built-in list alone does not open FLAC: the plug-in did.
    const HSTREAM builtIn = BASS_StreamCreateFile(FALSE, "/nonexistent.flac", 0, 0, 0);
    EXPECT_EQ(builtIn, 0u);
    // The built-in call without the plug-in fails with BASS_ERROR_FILEOPEN.
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
}
