// The layer's C entry points that act on a channel: transport, syncs, tags, positions,
// attributes, measurements and effects.
#include "audio/BassApiSupport.h"
#include "audio/bass.h"

#include <algorithm>
#include <cmath>

using namespace BassApi;

extern "C" {

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart)
{
    // Ch has already set BASS_ERROR_HANDLE, so an unknown handle just returns.
    auto ch = Ch(handle);
    if (!ch)
        return FALSE;
    // Channel::Play fails only for a network stream that has ended; any other channel is flushed
    // to its start or resumed.
    if (!ch->Play(restart != 0))
        return Fail(BASS_ERROR_ENDED, FALSE);
    // Woken only once the channel reports playing, so the device is never closed as idle in
    // between.
    E().Wake();  // after the channel plays: the device cannot be closed as idle in between
    return Ok(TRUE);
}

BOOL BASS_ChannelStop(DWORD handle)
{
    auto ch = Ch(handle);
    if (!ch)
        return FALSE;
    ch->Stop();
    return Ok(TRUE);
}

BOOL BASS_ChannelPause(DWORD handle)
{
    auto ch = Ch(handle);
    if (!ch)
        return FALSE;
    // Only a playing channel can pause; stopped, paused or ended gives BASS_ERROR_NOPLAY.
    return ch->Pause() ? Ok(TRUE) : Fail(BASS_ERROR_NOPLAY, FALSE);
}

DWORD BASS_ChannelIsActive(DWORD handle)
{
    auto ch = Ch(handle);
    // An unknown handle reads as stopped, with BASS_ERROR_HANDLE left set by Ch.
    return ch ? Ok(ch->Active()) : DWORD(BASS_ACTIVE_STOPPED);
}

HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SYNCPROC* proc, void* user)
{
    auto ch = Ch(handle);
    if (!ch)
        return 0;
    // A proc is required and only these four types are accepted. `param` is not used for any of
    // them.
    if (!proc || (type != BASS_SYNC_END && type != BASS_SYNC_META && type != BASS_SYNC_FREE && type != BASS_SYNC_SETPOS))
        return Fail(BASS_ERROR_ILLTYPE, HSYNC(0));
    return Ok(ch->AddSync(type, proc, user, E().NewSyncId()));
}

BOOL BASS_ChannelRemoveSync(DWORD handle, HSYNC sync)
{
    auto ch = Ch(handle);
    if (!ch)
        return FALSE;
    return ch->RemoveSync(sync) ? Ok(TRUE) : Fail(BASS_ERROR_HANDLE, FALSE);
}

const char* BASS_ChannelGetTags(DWORD handle, DWORD tags)
{
    auto ch = Ch(handle);
    if (!ch)
        return nullptr;
    if (tags == BASS_TAG_ID3) {
        // The ID3 block counts only when it is exactly 128 bytes; any other size, empty included,
        // is not available.
        if (ch->Id3().size() != 128)
            return Fail(BASS_ERROR_NOTAVAIL, static_cast<const char*>(nullptr));
        // Copied into the thread's gTagCopy, so the returned pointer stays valid until this
        // thread's next tag call.
        gTagCopy = ch->Id3();
        return Ok(gTagCopy.c_str());
    }
    if (tags == BASS_TAG_META) {
        gTagCopy = ch->HeardMeta();
        if (gTagCopy.empty())
            return Fail(BASS_ERROR_NOTAVAIL, static_cast<const char*>(nullptr));
        return Ok(gTagCopy.c_str());
    }
    return Fail(BASS_ERROR_NOTAVAIL, static_cast<const char*>(nullptr));
}

QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode)
{
    auto ch = Ch(handle);
    if (!ch)
        return QWORD(-1);
    if (mode != BASS_POS_BYTE)
        return Fail(BASS_ERROR_NOTAVAIL, QWORD(-1));
    // The heard source frame is clamped at 0 and scaled. Example: frame 44100 at 4 bytes per frame
    // gives 176400.
    const int64_t frame = std::max<int64_t>(0, ch->HeardFrame(E().HeardIndex()));
    return Ok(QWORD(frame) * QWORD(ch->BytesPerFrame()));
}

QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode)
{
    auto ch = Ch(handle);
    if (!ch)
        return QWORD(-1);
    // A network stream has no known length.
    if (mode != BASS_POS_BYTE || ch->Network())
        return Fail(BASS_ERROR_NOTAVAIL, QWORD(-1));
    return Ok(QWORD(std::max<int64_t>(0, ch->LengthFrames())) * QWORD(ch->BytesPerFrame()));
}

double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos)
{
    auto ch = Ch(handle);
    if (!ch)
        return -1;
    // Whole frames only: a partial frame is dropped by the integer division. Example: 176402 bytes
    // at 4 bytes per frame and 44100 Hz gives 1.0.
    return Ok(double(pos / QWORD(ch->BytesPerFrame())) / ch->SrcRate());
}

QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double pos)
{
    auto ch = Ch(handle);
    if (!ch)
        return QWORD(-1);
    // NaN, infinity and negatives become 0, and the cap at 1e9 keeps llround in range. Example:
    // 1.5 s at 44100 Hz and 4 bytes per frame gives 264600.
    if (!std::isfinite(pos) || pos < 0)
        pos = 0;
    return Ok(QWORD(std::llround(std::min(pos, 1e9) * ch->SrcRate())) * QWORD(ch->BytesPerFrame()));
}

BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode)
{
    auto ch = Ch(handle);
    if (!ch)
        return FALSE;
    if (mode != BASS_POS_BYTE)
        return Fail(BASS_ERROR_NOTAVAIL, FALSE);
    const int64_t frame = int64_t(pos / QWORD(ch->BytesPerFrame()));
    const int64_t length = ch->LengthFrames();
    // A length of -1 (unknown) skips the bound; seeking to exactly the length is allowed.
    if (length >= 0 && frame > length)
        return Fail(BASS_ERROR_POSITION, FALSE);
    if (!ch->Seek(frame))
        return Fail(BASS_ERROR_NOTAVAIL, FALSE);
    // The SETPOS sync is queued only after the seek succeeded.
    SyncEvent ev;
    ev.channel = handle;
    ev.type = BASS_SYNC_SETPOS;
    E().Queue(std::move(ev));
    return Ok(TRUE);
}

BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value)
{
    // Setting is a slide of zero time, so it goes through the same checks and cancels any running
    // slide.
    return BASS_ChannelSlideAttribute(handle, attrib, value, 0);
}

BOOL BASS_ChannelGetAttribute(DWORD handle, DWORD attrib, float* value)
{
    auto ch = Ch(handle);
    if (!ch)
        return FALSE;
    if (!value)
        return Fail(BASS_ERROR_ILLPARAM, FALSE);
    return ch->GetAttribute(attrib, value) ? Ok(TRUE) : Fail(BASS_ERROR_ILLTYPE, FALSE);
}

BOOL BASS_ChannelSlideAttribute(DWORD handle, DWORD attrib, float value, DWORD time)
{
    auto ch = Ch(handle);
    if (!ch)
        return FALSE;
    if (attrib != BASS_ATTRIB_VOL && attrib != BASS_ATTRIB_PAN)
        return Fail(BASS_ERROR_ILLTYPE, FALSE);
    if (!std::isfinite(value))
        return Fail(BASS_ERROR_ILLPARAM, FALSE);
    ch->SetAttribute(attrib, value, time);
    return Ok(TRUE);
}

BOOL BASS_ChannelIsSliding(DWORD handle, DWORD attrib)
{
    auto ch = Ch(handle);
    if (!ch)
        return FALSE;
    return Ok(ch->Sliding(attrib) ? TRUE : FALSE);
}

DWORD BASS_ChannelGetLevel(DWORD handle)
{
    auto ch = Ch(handle);
    if (!ch)
        return DWORD(-1);
    // Both stopped and paused give BASS_ERROR_NOPLAY.
    if (ch->Active() == BASS_ACTIVE_STOPPED || ch->Active() == BASS_ACTIVE_PAUSED)
        return Fail(BASS_ERROR_NOPLAY, DWORD(-1));
    return Ok(ch->Level(E().HeardIndex()));
}

BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info)
{
    auto ch = Ch(handle);
    if (!ch)
        return FALSE;
    if (!info)
        return Fail(BASS_ERROR_ILLPARAM, FALSE);
    *info = BASS_CHANNELINFO{};
    info->freq = DWORD(ch->SrcRate());
    info->chans = DWORD(ch->SrcChans());
    info->flags = ch->flags;
    // The original resolution comes from the float flag alone: 32 or 16.
    info->origres = (ch->flags & BASS_SAMPLE_FLOAT) ? 32 : 16;
    return Ok(TRUE);
}

DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length)
{
    auto ch = Ch(handle);
    if (!ch)
        return DWORD(-1);
    // Only the 512-point FFT is supported; the caller's buffer receives 256 floats, 1024 bytes.
    if (length != BASS_DATA_FFT512 || !buffer)
        return Fail(BASS_ERROR_ILLPARAM, DWORD(-1));
    float mono[512];
    ch->Fft512(E().HeardIndex(), mono);
    E().Fft(mono, static_cast<float*>(buffer));
    return Ok(DWORD(256 * sizeof(float)));
}

HFX BASS_ChannelSetFX(DWORD handle, DWORD type, int priority)
{
    auto ch = Ch(handle);
    if (!ch)
        return 0;
    if (type != BASS_FX_BFX_PEAKEQ)
        return Fail(BASS_ERROR_ILLTYPE, HFX(0));
    // priority is ignored; the engine issues the FX handle for this channel.
    return Ok(E().AddFx(handle));
}

BOOL BASS_ChannelRemoveFX(DWORD handle, HFX fx)
{
    auto ch = Ch(handle);
    if (!ch)
        return FALSE;
    if (!E().RemoveFx(handle, fx))
        return Fail(BASS_ERROR_HANDLE, FALSE);
    // Removing the FX resets every EQ band on the channel.
    ch->ClearEq();
    return Ok(TRUE);
}

BOOL BASS_FXSetParameters(HFX handle, const void* params)
{
    auto ch = E().FindFx(handle);
    if (!ch)
        return Fail(BASS_ERROR_HANDLE, FALSE);
    // The channel rejects a band it cannot set, and that too reads as BASS_ERROR_ILLPARAM.
    if (!params || !ch->SetEqBand(*static_cast<const BASS_BFX_PEAKEQ*>(params)))
        return Fail(BASS_ERROR_ILLPARAM, FALSE);
    return Ok(TRUE);
}

BOOL BASS_FXGetParameters(HFX handle, void* params)
{
    auto ch = E().FindFx(handle);
    if (!ch)
        return Fail(BASS_ERROR_HANDLE, FALSE);
    auto* p = static_cast<BASS_BFX_PEAKEQ*>(params);
    // The band to read comes from the caller's lBand, and the same struct is then filled in.
    if (!p || !ch->GetEqBand(p->lBand, p))
        return Fail(BASS_ERROR_ILLPARAM, FALSE);
    return Ok(TRUE);
}
}
