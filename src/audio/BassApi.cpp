// The layer's C entry points over Engine, the sources and the channels.
#include "audio/bass.h"

#include "audio/Engine.h"
#include "audio/FfmpegSource.h"
#include "audio/ModuleSource.h"
#include "audio/NetStream.h"
#include "audio/PluginSource.h"
#include "audio/ProcSource.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

#include <dlfcn.h>

#include <cmath>
#include <cstring>

namespace {
thread_local int gError = BASS_OK;
thread_local std::string gTagCopy;  // what BASS_ChannelGetTags returned last on this thread

template <class T>
T Fail(int code, T value)
{
    gError = code;
    return value;
}

template <class T>
T Ok(T value)
{
    gError = BASS_OK;
    return value;
}

std::string FileName(const void* file, DWORD flags)
{
    if (!file)
        return std::string();
    if (flags & BASS_UNICODE)
        return QString::fromUtf16(static_cast<const char16_t*>(file)).toStdString();
    return std::string(static_cast<const char*>(file));
}

Engine& E() { return Engine::Get(); }

// The channel for `handle`, or null with BASS_ERROR_HANDLE set.
std::shared_ptr<Channel> Ch(DWORD handle)
{
    auto ch = E().Find(handle);
    if (!ch)
        gError = BASS_ERROR_HANDLE;
    return ch;
}

const char* kBuiltInDemuxers = "mp3,ogg,wav,aiff";

std::unique_ptr<AudioSource> OpenWithPlugins(const std::string& path, int* error)
{
    std::lock_guard<std::mutex> lk(E().lock);
    for (const Plugin& p : E().plugins) {
        OrvStreamInfo info{};
        int err = BASS_ERROR_FILEFORM;
        if (OrvDecoder* d = p.table->open(path.c_str(), &info, &err)) {
            if (info.rate > 0 && info.rate <= 384000 && (info.chans == 1 || info.chans == 2))
                return std::make_unique<PluginSource>(p.table, d, info);
            p.table->close(d);
        }
        *error = err;
    }
    return nullptr;
}
}

extern "C" {

DWORD BASS_GetVersion(void) { return 0x02040F00; }
DWORD BASS_FX_GetVersion(void) { return 0x02040C00; }
int BASS_ErrorGetCode(void) { return gError; }

BOOL BASS_Init(int device, DWORD freq, DWORD flags, void* win, const void* clsid)
{
    if (device < -1 || device > 1)
        return Fail(BASS_ERROR_DEVICE, FALSE);
    int error = BASS_OK;
    if (!E().Open(freq, &error))
        return Fail(error, FALSE);
    return Ok(TRUE);
}

BOOL BASS_GetInfo(BASS_INFO* info)
{
    if (!E().Opened())
        return Fail(BASS_ERROR_INIT, FALSE);
    if (!info)
        return Fail(BASS_ERROR_ILLPARAM, FALSE);
    *info = BASS_INFO{};
    info->minrate = 8000;
    info->maxrate = E().MaxRate();
    info->latency = E().LatencyMs();
    info->freq = DWORD(E().OutRate());
    return Ok(TRUE);
}

BOOL BASS_Free(void)
{
    if (!E().Opened())
        return Fail(BASS_ERROR_INIT, FALSE);
    E().Close();
    return Ok(TRUE);
}

BOOL BASS_SetConfig(DWORD option, DWORD value)
{
    switch (option) {
    case BASS_CONFIG_FLOATDSP: E().configFloatDsp = value ? 1 : 0; break;
    case BASS_CONFIG_NET_TIMEOUT: E().configTimeout = std::clamp<DWORD>(value, 100, 10000); break;
    case BASS_CONFIG_NET_BUFFER: E().configBuffer = std::clamp<DWORD>(value, 1000, 60000); break;
    case BASS_CONFIG_NET_PREBUF: E().configPrebuf = std::min<DWORD>(value, 100); break;
    case BASS_CONFIG_NET_PLAYLIST: E().configPlaylist = value; break;
    default: return Fail(BASS_ERROR_ILLTYPE, FALSE);
    }
    return Ok(TRUE);
}

DWORD BASS_GetConfig(DWORD option)
{
    switch (option) {
    case BASS_CONFIG_FLOATDSP: return Ok(E().configFloatDsp.load());
    case BASS_CONFIG_NET_TIMEOUT: return Ok(E().configTimeout.load());
    case BASS_CONFIG_NET_BUFFER: return Ok(E().configBuffer.load());
    case BASS_CONFIG_NET_PREBUF: return Ok(E().configPrebuf.load());
    case BASS_CONFIG_NET_PLAYLIST: return Ok(E().configPlaylist.load());
    default: return Fail(BASS_ERROR_ILLTYPE, DWORD(-1));
    }
}

HPLUGIN BASS_PluginLoad(const void* file, DWORD flags)
{
    std::string path = FileName(file, flags);
    if (path.empty())
        return Fail(BASS_ERROR_FILEOPEN, HPLUGIN(0));
    if (path.find('/') == std::string::npos)
        path = (QCoreApplication::applicationDirPath() + QLatin1Char('/')).toStdString() + path;
    std::lock_guard<std::mutex> lk(E().lock);
    for (const Plugin& p : E().plugins)
        if (dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD) == p.lib && p.lib) {
            dlclose(p.lib);  // balance the NOLOAD reference
            return Fail(BASS_ERROR_ALREADY, HPLUGIN(0));
        }
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return Fail(BASS_ERROR_FILEOPEN, HPLUGIN(0));
    auto query = reinterpret_cast<OrvPluginQueryFn>(dlsym(lib, "OrvPluginQuery"));
    const OrvPluginTable* table = query ? query() : nullptr;
    if (!table || table->interfaceVersion != ORV_PLUGIN_INTERFACE || !table->open || !table->read || !table->seek
        || !table->close) {
        dlclose(lib);
        return Fail(BASS_ERROR_FILEFORM, HPLUGIN(0));
    }
    const HPLUGIN h = HPLUGIN(0x40000000u + E().plugins.size() + 1);
    E().plugins.push_back(Plugin{h, lib, table});
    return Ok(h);
}

const BASS_PLUGININFO* BASS_PluginGetInfo(HPLUGIN handle)
{
    std::lock_guard<std::mutex> lk(E().lock);
    for (const Plugin& p : E().plugins)
        if (p.handle == handle)
            return Ok(&p.table->info);
    return Fail(BASS_ERROR_HANDLE, static_cast<const BASS_PLUGININFO*>(nullptr));
}

BOOL BASS_PluginFree(HPLUGIN handle)
{
    // Plug-ins stay loaded: channels made by them may still be playing.
    std::lock_guard<std::mutex> lk(E().lock);
    for (const Plugin& p : E().plugins)
        if (p.handle == handle)
            return Ok(TRUE);
    return Fail(BASS_ERROR_HANDLE, FALSE);
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags)
{
    if (!E().Opened())
        return Fail(BASS_ERROR_INIT, HSTREAM(0));
    int error = BASS_ERROR_FILEFORM;
    std::unique_ptr<AudioSource> source;
    if (mem) {
        auto s = std::make_unique<FfmpegSource>();
        if (!file || length == 0 || length > (QWORD(1) << 40))
            return Fail(BASS_ERROR_ILLPARAM, HSTREAM(0));
        if (s->OpenMemory(static_cast<const uint8_t*>(file) + offset, int64_t(length), kBuiltInDemuxers, &error))
            source = std::move(s);
    } else {
        const std::string path = FileName(file, flags);
        if (!QFileInfo(QString::fromStdString(path)).isFile())
            return Fail(BASS_ERROR_FILEOPEN, HSTREAM(0));
        auto s = std::make_unique<FfmpegSource>();
        if (s->OpenFile(path, kBuiltInDemuxers, &error))
            source = std::move(s);
        else if (error == BASS_ERROR_FILEFORM)
            source = OpenWithPlugins(path, &error);
    }
    if (!source)
        return Fail(error, HSTREAM(0));
    return Ok(E().Add(std::move(source), flags & ~BASS_UNICODE, 1.0, nullptr));
}

HSTREAM BASS_StreamCreateURL(const char* url, DWORD offset, DWORD flags, DOWNLOADPROC* proc, void* user)
{
    if (!E().Opened())
        return Fail(BASS_ERROR_INIT, HSTREAM(0));
    const std::string u = url ? url : "";
    const std::string scheme = u.substr(0, 8);
    if (u.rfind("http://", 0) != 0 && u.rfind("https://", 0) != 0 && u.rfind("HTTP://", 0) != 0
        && u.rfind("HTTPS://", 0) != 0)
        return Fail(BASS_ERROR_ILLPARAM, HSTREAM(0));
    NetStream::Options options;
    options.timeoutMs = int(E().configTimeout.load());
    options.followPlaylists = E().configPlaylist.load() != 0;
    options.openGeneration = ++E().openGeneration;
    int error = BASS_ERROR_FILEOPEN;
    std::shared_ptr<NetStream> net = NetStream::Open(u, options, &error);
    if (!net)
        return Fail(error, HSTREAM(0));
    auto source = std::make_unique<FfmpegSource>();
    source->abortHook = [n = net.get()] { n->Abort(); };
    if (!source->OpenStream(net->MakeIo(), net->Format(), net.get(), &error))
        return Fail(net->Interrupted() ? BASS_ERROR_TIMEOUT : error, HSTREAM(0));
    std::shared_ptr<Channel> ch;
    const double seconds = E().configBuffer.load() / 1000.0;
    const HSTREAM h = E().Add(std::move(source), flags, seconds, net, &ch);
    const uint64_t want = ch->Capacity() * E().configPrebuf.load() / 100;
    const uint64_t got = ch->WaitBuffered(want, [&] { return net->Interrupted(); });
    if (net->Interrupted() || got == 0) {
        const bool timedOut = net->Interrupted();
        E().Free(h);
        return Fail(timedOut ? BASS_ERROR_TIMEOUT : BASS_ERROR_FILEFORM, HSTREAM(0));
    }
    net->OpenDone();
    return Ok(h);
}

void BASS_StreamAbortURL(void)
{
    E().abortGeneration = E().openGeneration.load();
}

HMUSIC BASS_MusicLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD flags, DWORD freq)
{
    if (!E().Opened())
        return Fail(BASS_ERROR_INIT, HMUSIC(0));
    auto source = std::make_unique<ModuleSource>();
    int error = BASS_ERROR_FILEFORM;
    const int rate = freq ? int(freq) : E().OutRate();
    bool ok;
    if (mem)
        ok = file && source->OpenMemory(static_cast<const uint8_t*>(file) + offset, int64_t(length), rate, &error);
    else
        ok = source->Open(FileName(file, flags), rate, &error);
    if (!ok)
        return Fail(error, HMUSIC(0));
    return Ok(E().Add(std::move(source), flags & ~BASS_UNICODE, 1.0, nullptr));
}

HSTREAM BASS_StreamCreate(DWORD freq, DWORD chans, DWORD flags, STREAMPROC* proc, void* user)
{
    if (!E().Opened())
        return Fail(BASS_ERROR_INIT, HSTREAM(0));
    if (freq < 1000 || freq > 384000)
        return Fail(BASS_ERROR_FREQ, HSTREAM(0));
    if (chans < 1 || chans > 2)
        return Fail(BASS_ERROR_ILLPARAM, HSTREAM(0));
    auto source = std::make_unique<ProcSource>(int(freq), int(chans), flags, proc, user);
    ProcSource* raw = source.get();
    std::shared_ptr<Channel> ch;
    // The handle is set before the decode thread's first read takes the lock.
    const HSTREAM h = E().Add(std::move(source), flags, 0.25, nullptr, &ch);
    raw->handle = h;
    return Ok(h);
}

BOOL BASS_StreamFree(HSTREAM handle)
{
    return E().Free(handle) ? Ok(TRUE) : Fail(BASS_ERROR_HANDLE, FALSE);
}

BOOL BASS_MusicFree(HMUSIC handle) { return BASS_StreamFree(handle); }

QWORD BASS_StreamGetFilePosition(HSTREAM handle, DWORD mode)
{
    auto ch = Ch(handle);
    if (!ch)
        return QWORD(-1);
    if (ch->FileSize() < 0)
        return Fail(BASS_ERROR_NOTFILE, QWORD(-1));
    switch (mode) {
    case BASS_FILEPOS_END:
    case BASS_FILEPOS_DOWNLOAD: return Ok(QWORD(ch->FileSize()));
    case BASS_FILEPOS_START: return Ok(QWORD(0));
    default: return Fail(BASS_ERROR_NOTAVAIL, QWORD(-1));
    }
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart)
{
    auto ch = Ch(handle);
    if (!ch)
        return FALSE;
    return ch->Play(restart != 0) ? Ok(TRUE) : Fail(BASS_ERROR_ENDED, FALSE);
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
    return ch->Pause() ? Ok(TRUE) : Fail(BASS_ERROR_NOPLAY, FALSE);
}

DWORD BASS_ChannelIsActive(DWORD handle)
{
    auto ch = Ch(handle);
    return ch ? Ok(ch->Active()) : DWORD(BASS_ACTIVE_STOPPED);
}

HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SYNCPROC* proc, void* user)
{
    auto ch = Ch(handle);
    if (!ch)
        return 0;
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
        if (ch->Id3().size() != 128)
            return Fail(BASS_ERROR_NOTAVAIL, static_cast<const char*>(nullptr));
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
    const int64_t frame = std::max<int64_t>(0, ch->HeardFrame(E().HeardIndex()));
    return Ok(QWORD(frame) * QWORD(ch->BytesPerFrame()));
}

QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode)
{
    auto ch = Ch(handle);
    if (!ch)
        return QWORD(-1);
    if (mode != BASS_POS_BYTE || ch->Network())
        return Fail(BASS_ERROR_NOTAVAIL, QWORD(-1));
    return Ok(QWORD(std::max<int64_t>(0, ch->LengthFrames())) * QWORD(ch->BytesPerFrame()));
}

double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos)
{
    auto ch = Ch(handle);
    if (!ch)
        return -1;
    return Ok(double(pos / QWORD(ch->BytesPerFrame())) / ch->SrcRate());
}

QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double pos)
{
    auto ch = Ch(handle);
    if (!ch)
        return QWORD(-1);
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
    if (length >= 0 && frame > length)
        return Fail(BASS_ERROR_POSITION, FALSE);
    if (!ch->Seek(frame))
        return Fail(BASS_ERROR_NOTAVAIL, FALSE);
    SyncEvent ev;
    ev.channel = handle;
    ev.type = BASS_SYNC_SETPOS;
    E().Queue(std::move(ev));
    return Ok(TRUE);
}

BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value)
{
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
    info->origres = (ch->flags & BASS_SAMPLE_FLOAT) ? 32 : 16;
    return Ok(TRUE);
}

DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length)
{
    auto ch = Ch(handle);
    if (!ch)
        return DWORD(-1);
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
    return Ok(E().AddFx(handle));
}

BOOL BASS_ChannelRemoveFX(DWORD handle, HFX fx)
{
    auto ch = Ch(handle);
    if (!ch)
        return FALSE;
    if (!E().RemoveFx(handle, fx))
        return Fail(BASS_ERROR_HANDLE, FALSE);
    ch->ClearEq();
    return Ok(TRUE);
}

BOOL BASS_FXSetParameters(HFX handle, const void* params)
{
    auto ch = E().FindFx(handle);
    if (!ch)
        return Fail(BASS_ERROR_HANDLE, FALSE);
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
    if (!p || !ch->GetEqBand(p->lBand, p))
        return Fail(BASS_ERROR_ILLPARAM, FALSE);
    return Ok(TRUE);
}
}
