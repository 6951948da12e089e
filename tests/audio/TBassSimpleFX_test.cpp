// The effects player: float processing switch, balance and equaliser bands.
#include "AudioTestKit.h"

using namespace AudioTestKit;

namespace {
// Each test gets a fresh TBassSimpleFX created after SetUpLayer and a 3 s 440 Hz WAV in its own
// temporary directory; OnPlay is recorded in events.
class EffectsPlayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUpLayer();
        player = std::make_unique<TBassSimpleFX>(nullptr);
        player->OnPlay = [this](TBassSimple*) { events << "play"; };
        wav = Tone(dir.path(), "tone.wav", 440, 3.0);
        // An empty path means Tone wrote no file, and a failed ASSERT in SetUp stops the test
        // before it runs without its input.
        ASSERT_FALSE(wav.isEmpty());
    }
    float Pan()
    {
        // The start value -9 is outside the -1..1 range of a pan, so a failed read shows up as -9
        // and not as a plausible value.
        float pan = -9;
        BASS_ChannelGetAttribute(player->Stream, BASS_ATTRIB_PAN, &pan);
        return pan;
    }
    QTemporaryDir dir;
    QString wav;
    std::unique_ptr<TBassSimpleFX> player;
    QStringList events;
};
}

TEST_F(EffectsPlayer, FloatSwitchReopensAtTheSamePositionAndState)
{
    EXPECT_TRUE(player->FloatDSP());
    player->Play(wav);
    player->SetSecondsPosition(1.5);
    // Switching float processing while playing reopens the channel: the config goes to 0, status
    // stays 1, the position stays near 1.5 s, and the new channel has no BASS_SAMPLE_FLOAT flag.
    player->SetFloatDSP(false);
    EXPECT_FALSE(player->FloatDSP());
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_FLOATDSP), 0u);
    EXPECT_EQ(player->Status(), 1);
    EXPECT_NEAR(player->SecondsPosition(), 1.5, 0.05);
    BASS_CHANNELINFO info{};
    BASS_ChannelGetInfo(player->Stream, &info);
    EXPECT_EQ(info.flags & BASS_SAMPLE_FLOAT, 0u);
    player->Pause();
    const double at = player->SecondsPosition();
    // Switching back from pause keeps status 2 and the position within 10 ms, and the channel
    // carries the float flag again.
    player->SetFloatDSP(true);
    EXPECT_EQ(player->Status(), 2);  // comes back paused
    EXPECT_NEAR(player->SecondsPosition(), at, 0.01);
    BASS_ChannelGetInfo(player->Stream, &info);
    EXPECT_EQ(info.flags & BASS_SAMPLE_FLOAT, unsigned(BASS_SAMPLE_FLOAT));
    player->Stop();
    player->OpenFile(wav);  // open, never started: comes back paused
    // FloatDSP is already true here, yet a channel opened but never started is expected to report
    // paused after the call.
    player->SetFloatDSP(true);
    EXPECT_EQ(player->Status(), 2);
}

TEST_F(EffectsPlayer, BalanceIsLimitedAndPutOnNewChannels)
{
    // SetBalance clamps to -100..100; with no channel open only the stored value changes.
    player->Eqalizer->SetBalance(150);
    EXPECT_EQ(player->Eqalizer->Balance(), 100);
    player->Play(wav);
    EXPECT_FLOAT_EQ(Pan(), 1.0f);  // no bands, still the stored balance
    player->Eqalizer->SetBalance(-150);
    EXPECT_EQ(player->Eqalizer->Balance(), -100);
    // With a channel open, each SetBalance writes balance / 100 to the pan at once: -100 gives
    // -1.0 and 30 gives 0.3.
    EXPECT_FLOAT_EQ(Pan(), -1.0f);
    player->Eqalizer->SetBalance(30);
    EXPECT_FLOAT_EQ(Pan(), 0.3f);
    EXPECT_EQ(player->Eqalizer->FxHandle(), 0u);  // no band, no effect
}

TEST_F(EffectsPlayer, BandsOnANewChannel)
{
    player->Play(wav);
    player->Eqalizer->HzAdd(1000);  // new band while open: closes and forgets the source
    EXPECT_EQ(player->Status(), -1);
    EXPECT_TRUE(player->filename().isEmpty());
    player->Play(wav);
    player->Eqalizer->HzAdd(1000);  // already there: nothing happens
    EXPECT_EQ(player->Status(), 1);
    player->Stop();
    // AutoLoad is expected to fill ten bands at the frequencies of DefaultBandHz.
    player->Eqalizer->AutoLoad();
    EXPECT_EQ(player->Eqalizer->Bands().Count(), 10);
    player->Eqalizer->SetBalance(-40);
    player->Play(wav);
    // With bands present, Play puts the peaking EQ effect on the new channel.
    ASSERT_NE(player->Eqalizer->FxHandle(), 0u);
    for (int i = 0; i < 10; ++i) {
        BASS_BFX_PEAKEQ band{};
        band.lBand = i;
        // Each band is read back by its index in lBand; lChannel -1 is the BASS_FX value for all
        // channels.
        ASSERT_TRUE(BASS_FXGetParameters(player->Eqalizer->FxHandle(), &band)) << i;
        EXPECT_FLOAT_EQ(band.fCenter, float(DefaultBandHz[i]));
        EXPECT_FLOAT_EQ(band.fGain, 0.0f);
        EXPECT_FLOAT_EQ(band.fBandwidth, 0.7f);
        EXPECT_EQ(band.lChannel, -1);
    }
    // The balance set while closed is put on the channel that Play opens later.
    EXPECT_FLOAT_EQ(Pan(), -0.4f);
    player->Eqalizer->HzRemove(777);  // not there: nothing
    EXPECT_EQ(player->Status(), 1);
    // Removing a band that exists closes the stream just as adding one does, and Bands and Gains
    // shrink together from 10 to 9.
    player->Eqalizer->HzRemove(16000);
    EXPECT_EQ(player->Status(), -1);
    EXPECT_EQ(player->Eqalizer->Bands().Count(), 9);
    EXPECT_EQ(player->Eqalizer->Gains().Count(), 9);
    player->Play(wav);
    // Reset drops every band and the balance and frees the stream.
    player->Eqalizer->Reset();
    EXPECT_EQ(player->Status(), -1);
    EXPECT_EQ(player->Eqalizer->Bands().Count(), 0);
    EXPECT_EQ(player->Eqalizer->Balance(), 0);
    EXPECT_EQ(player->filename(), wav);  // FreeStream keeps the name
}

// indexOf stores the index it found in lastind, and a miss stores -1; GetValue reads by position.
TEST(TIntList, IndexOfRemembersTheLastIndex)
{
    TIntList list;
    for (int v : {5, 7, 9})
        list.Add(v);
    EXPECT_EQ(list.indexOf(7), 1);
    EXPECT_EQ(list.lastind, 1);
    EXPECT_EQ(list.indexOf(4), -1);
    EXPECT_EQ(list.lastind, -1);
    EXPECT_EQ(list.GetValue(2), 9);
}
