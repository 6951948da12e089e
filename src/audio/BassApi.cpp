// The layer's C entry points over Engine, the sources and the channels.
#include "audio/bass.h"

#include "audio/BassApiSupport.h"
#include "audio/Engine.h"
#include "audio/FfmpegModule.h"
#include "audio/ModuleSource.h"
#include "audio/Mpg123Source.h"
#include "audio/PluginSource.h"
#include "audio/ProcSource.h"
#include "audio/SndfileSource.h"
#include "audio/UrlOpen.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

#include <dlfcn.h>

#include <cctype>
#include <cmath>
#include <cstring>

using namespace BassApi;

namespace {
// Turns the caller's file argument into a std::string: with BASS_UNICODE the pointer is read as
// null-terminated UTF-16 and converted to UTF-8, otherwise it is taken as a C string as is. A null
// pointer gives "", which callers report as a failed open.
std::string FileName(const void* file, DWORD flags)
{
    if (!file)
        return std::string();
    if (flags & BASS_UNICODE)
        return QString::fromUtf16(static_cast<const char16_t*>(file)).toStdString();
    return std::string(static_cast<const char*>(file));
}

const char* kBuiltInDemuxers = "mp3,ogg,wav,aiff";

// Tries each loaded plug-in in load order on a copy of the list taken under the lock. The first
// decoder with a usable format wins. With no plug-ins loaded, `error` keeps the caller's value;
// otherwise it holds the last plug-in's error.
std::unique_ptr<AudioSource> OpenWithPlugins(const std::string& path, int* error)
{
    // Plug-ins are never unloaded: their tables stay valid after the lock is given back, and a
    // slow open by a plug-in holds up nobody.
    std::vector<Plugin> plugins;
    {
        std::lock_guard<std::mutex> lk(E().lock);
        plugins = E().plugins;
    }
    for (const Plugin& p : plugins) {
        OrvStreamInfo info{};
        int err = BASS_ERROR_FILEFORM;
        if (OrvDecoder* d = p.table->open(path.c_str(), &info, &err)) {
            // A decoder is kept only at 1 to 384000 Hz with one or two channels. For example, a
            // 48000 Hz six-channel open is closed here and the next plug-in is tried.
            if (info.rate > 0 && info.rate <= 384000 && (info.chans == 1 || info.chans == 2))
                return std::make_unique<PluginSource>(p.table, d, info);
            p.table->close(d);
        }
        *error = err;
    }
    return nullptr;
}

// The light decoders in turn: libsndfile (WAV, AIFF, Ogg) first, whose checks of a file's
// headers are strict, then libmpg123. `open(source, &error)` opens one of them.
template <class OpenFn>
std::unique_ptr<AudioSource> OpenLight(const OpenFn& open, int* error)
{
    // Only a BASS_ERROR_FILEFORM from libsndfile (format not recognised) moves on to libmpg123.
    // Any other error, such as a file that cannot be opened, ends the search with that error.
    auto sndfile = std::make_unique<SndfileSource>();
    if (open(*sndfile, error))
        return sndfile;
    if (*error != BASS_ERROR_FILEFORM)
        return nullptr;
    auto mpg123 = std::make_unique<Mpg123Source>();
    if (open(*mpg123, error))
        return mpg123;
    return nullptr;
}
}

// Only an open that gets something into the buffer returns a handle. Every failure sets `error`
// and returns 0, and on the buffering failures the channel already made is freed first.
HSTREAM OrvStreamCreateURL(const char* url, DWORD flags, std::shared_ptr<const std::atomic<bool>> cancel, int* error)
{
    *error = BASS_OK;
    if (!E().Opened()) {
        *error = BASS_ERROR_INIT;
        return 0;
    }
    std::string u = url ? url : "";
    // The scheme in lower case ("HTTP://" is an address too); only http and https are opened.
    const size_t colon = u.find("://");
    for (size_t k = 0; colon != std::string::npos && k < colon; ++k)
        u[k] = char(std::tolower(static_cast<unsigned char>(u[k])));
    if (u.rfind("http://", 0) != 0 && u.rfind("https://", 0) != 0) {
        *error = BASS_ERROR_ILLPARAM;
        return 0;
    }
    UrlOpenOptions options;
    options.openGeneration = ++E().openGeneration;  // an abort from now on applies to this open
    const FfmpegModule* ffmpeg = LoadFfmpegModule();
    if (!ffmpeg) {
        *error = BASS_ERROR_NOTAVAIL;
        return 0;
    }
    // The settings are read once per open, so a BASS_SetConfig made while this open runs does not
    // reach it.
    options.timeoutMs = int(E().configTimeout.load());
    options.followPlaylists = E().configPlaylist.load() != 0;
    options.abortGeneration = &E().abortGeneration;
    options.cancel = std::move(cancel);
    std::shared_ptr<UrlConnection> net;
    std::unique_ptr<AudioSource> source = ffmpeg->openUrl(u, options, &net, error);
    if (!source)
        return 0;
    std::shared_ptr<Channel> ch;
    // The buffer setting is in milliseconds, already kept within 1000 to 60000 by BASS_SetConfig;
    // for example, 5000 gives a 5.0 second channel buffer.
    const double seconds = E().configBuffer.load() / 1000.0;
    const HSTREAM h = E().Add(std::move(source), flags, seconds, net, &ch);
    // The prebuffer setting is a percentage capped at 100, so `want` never exceeds the capacity.
    // For example, 75 asks for three quarters of the channel's capacity before the open returns.
    const uint64_t want = ch->Capacity() * E().configPrebuf.load() / 100;
    // Blocks the caller until `want` is buffered or the connection reports an interruption, which
    // the predicate checks while waiting.
    const uint64_t got = ch->WaitBuffered(want, [&] { return net->Interrupted(); });
    // An interruption is reported as a timeout, and an open that buffered nothing as an unreadable
    // format.
    if (net->Interrupted() || got == 0) {
        *error = net->Interrupted() ? BASS_ERROR_TIMEOUT : BASS_ERROR_FILEFORM;
        E().Free(h);
        return 0;
    }
    net->OpenDone();
    *error = BASS_OK;
    return h;
}

extern "C" {

DWORD BASS_GetVersion(void) { return 0x02040F00; }
DWORD BASS_FX_GetVersion(void) { return 0x02040C00; }
int BASS_ErrorGetCode(void) { return gError; }

// Only device numbers -1, 0 and 1 are accepted. The output rate `freq` goes to Engine::Open, whose
// own error is passed on when it fails.
BOOL BASS_Init(int device, DWORD freq, DWORD flags, void* win, const void* clsid)
{
    if (device < -1 || device > 1)
        return Fail(BASS_ERROR_DEVICE, FALSE);
    int error = BASS_OK;
    if (!E().Open(freq, &error))
        return Fail(error, FALSE);
    return Ok(TRUE);
}

// The structure is zeroed first, so fields not set here read as 0. The lowest rate is a fixed 8000
// Hz.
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
    if (!E().Close())
        return Fail(BASS_ERROR_NOTAVAIL, FALSE);
    return Ok(TRUE);
}

// Needs no Init, so settings can be made before the output opens. Values are clamped, not refused:
// a buffer of 500 ms is stored as 1000, a timeout of 50000 as 10000, a prebuffer of 150 as 100.
// Unknown options fail with BASS_ERROR_ILLTYPE.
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

// An unknown option returns DWORD(-1) with BASS_ERROR_ILLTYPE set.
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
    // A bare name is looked for in the program's folder: "libdec.so" becomes "<program
    // folder>/libdec.so". A name with any slash is used as given.
    if (path.find('/') == std::string::npos)
        path = (QCoreApplication::applicationDirPath() + QLatin1Char('/')).toStdString() + path;
    // Loaded outside the layer's lock: a library's constructors may take their time.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return Fail(BASS_ERROR_FILEOPEN, HPLUGIN(0));
    auto query = reinterpret_cast<OrvPluginQueryFn>(dlsym(lib, "OrvPluginQuery"));
    const OrvPluginTable* table = query ? query() : nullptr;
    // The table must match the layer's interface version and provide open, read, seek and close;
    // otherwise the library is closed again and the load fails with BASS_ERROR_FILEFORM.
    if (!table || table->interfaceVersion != ORV_PLUGIN_INTERFACE || !table->open || !table->read || !table->seek
        || !table->close) {
        dlclose(lib);
        return Fail(BASS_ERROR_FILEFORM, HPLUGIN(0));
    }
    std::lock_guard<std::mutex> lk(E().lock);
    for (const Plugin& p : E().plugins)
        if (p.lib == lib) {
            // dlopen of an already loaded library returns the same handle and raises its reference
            // count.
            dlclose(lib);  // the same library again: give back this reference
            return Fail(BASS_ERROR_ALREADY, HPLUGIN(0));
        }
    // Handles count up from 0x40000001 in load order; since no plug-in is ever removed from the
    // list, no handle is reused.
    const HPLUGIN h = HPLUGIN(0x40000000u + E().plugins.size() + 1);
    E().plugins.push_back(Plugin{h, lib, table});
    return Ok(h);
}

// The pointer stays valid after the lock is released because plug-ins are never unloaded.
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
    // The light decoders first; FFmpeg (loaded now if it is not yet) for what they refuse, then
    // the plug-ins.
    if (mem) {
        // Memory sizes of 0 or above 2^40 bytes are refused. The data start is `file` plus
        // `offset`. Memory is tried with the light decoders and FFmpeg only, since plug-ins open
        // by path.
        if (!file || length == 0 || length > (QWORD(1) << 40))
            return Fail(BASS_ERROR_ILLPARAM, HSTREAM(0));
        const auto* data = static_cast<const uint8_t*>(file) + offset;
        source = OpenLight(
            [&](auto& s, int* err) { return s.OpenMemory(data, int64_t(length), err); }, &error);
        if (!source && error == BASS_ERROR_FILEFORM)
            if (const FfmpegModule* ffmpeg = LoadFfmpegModule())
                source = ffmpeg->openMemory(data, int64_t(length), kBuiltInDemuxers, &error);
    } else {
        const std::string path = FileName(file, flags);
        // Anything that is not a regular file fails as BASS_ERROR_FILEOPEN before any decoder is
        // tried.
        if (!QFileInfo(QString::fromStdString(path)).isFile())
            return Fail(BASS_ERROR_FILEOPEN, HSTREAM(0));
        source = OpenLight([&](auto& s, int* err) { return s.OpenFile(path, err); }, &error);
        if (!source && error == BASS_ERROR_FILEFORM) {
            if (const FfmpegModule* ffmpeg = LoadFfmpegModule())
                source = ffmpeg->openFile(path, kBuiltInDemuxers, &error);
            if (!source && error == BASS_ERROR_FILEFORM)
                source = OpenWithPlugins(path, &error);
        }
    }
    if (!source)
        return Fail(error, HSTREAM(0));
    std::shared_ptr<Channel> channel;
    // BASS_UNICODE only concerned reading the name, so it is dropped from the flags the channel
    // keeps.
    const HSTREAM h = E().Add(std::move(source), flags & ~BASS_UNICODE, 1.0, nullptr, &channel);
    if (mem)
        channel->BorrowCallersMemory();
    return Ok(h);
}

// A thin wrapper: the open runs without a cancel flag, and its error is recorded through Ok/Fail.
HSTREAM BASS_StreamCreateURL(const char* url, DWORD offset, DWORD flags, DOWNLOADPROC* proc, void* user)
{
    int error = BASS_OK;
    const HSTREAM h = OrvStreamCreateURL(url, flags, nullptr, &error);
    return h ? Ok(h) : Fail(error, HSTREAM(0));
}

void BASS_StreamAbortURL(void)
{
    // Marks every open started so far as aborted. Each open reads this value through
    // options.abortGeneration.
    E().abortGeneration = E().openGeneration.load();
}

HMUSIC BASS_MusicLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD flags, DWORD freq)
{
    if (!E().Opened())
        return Fail(BASS_ERROR_INIT, HMUSIC(0));
    auto source = std::make_unique<ModuleSource>();
    int error = BASS_ERROR_FILEFORM;
    // A `freq` of 0 renders the module at the output's current rate.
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
    // The stream procedure's format is checked here: 1000 to 384000 Hz and one or two channels.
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

// Modules live in the same channel table as streams, so they are freed the same way.
BOOL BASS_MusicFree(HMUSIC handle) { return BASS_StreamFree(handle); }

QWORD BASS_StreamGetFilePosition(HSTREAM handle, DWORD mode)
{
    auto ch = Ch(handle);
    if (!ch)
        return QWORD(-1);
    // A source without a known size, such as a network stream, has no file positions.
    if (ch->FileSize() < 0)
        return Fail(BASS_ERROR_NOTFILE, QWORD(-1));
    switch (mode) {
    case BASS_FILEPOS_END:
    // The whole file counts as available at once, so the download position always equals the end.
    case BASS_FILEPOS_DOWNLOAD: return Ok(QWORD(ch->FileSize()));
    case BASS_FILEPOS_START: return Ok(QWORD(0));
    default: return Fail(BASS_ERROR_NOTAVAIL, QWORD(-1));
    }
}

}
