// One-time set-up of the audio layer for the players, the plug-in scan and the error texts.
#include "audio/TBassSimple.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <cstdlib>
#include <stdexcept>

bool BassInitialized = false;
uint32_t FloatFlag = 0;
uint32_t UnicodeFlag = 0;
QString PluginExtensions;
// When set, it replaces OpenOutput inside InitBass, for example to open no device at all.
TInitHook InitHook = nullptr;
QString PluginFolder;

namespace {
// Codes with no entry give an empty name, so BassErrorText(10) reads " (10)".
const char* ErrorName(int code)
{
    switch (code) {
    case 0: return "BASS_OK";
    case 1: return "BASS_ERROR_MEM";
    case 2: return "BASS_ERROR_FILEOPEN";
    case 3: return "BASS_ERROR_DRIVER";
    case 4: return "BASS_ERROR_BUFLOST";
    case 5: return "BASS_ERROR_HANDLE";
    case 6: return "BASS_ERROR_FORMAT";
    case 7: return "BASS_ERROR_POSITION";
    case 8: return "BASS_ERROR_INIT";
    case 9: return "BASS_ERROR_START";
    case 14: return "BASS_ERROR_ALREADY";
    case 18: return "BASS_ERROR_NOCHAN";
    case 19: return "BASS_ERROR_ILLTYPE";
    case 20: return "BASS_ERROR_ILLPARAM";
    case 21: return "BASS_ERROR_NO3D";
    case 22: return "BASS_ERROR_NOEAX";
    case 23: return "BASS_ERROR_DEVICE";
    case 24: return "BASS_ERROR_NOPLAY";
    case 25: return "BASS_ERROR_FREQ";
    case 27: return "BASS_ERROR_NOTFILE";
    case 29: return "BASS_ERROR_NOHW";
    case 31: return "BASS_ERROR_EMPTY";
    case 32: return "BASS_ERROR_NONET";
    case 33: return "BASS_ERROR_CREATE";
    case 34: return "BASS_ERROR_NOFX";
    case 37: return "BASS_ERROR_NOTAVAIL";
    case 38: return "BASS_ERROR_DECODE";
    case 39: return "BASS_ERROR_DX";
    case 40: return "BASS_ERROR_TIMEOUT";
    case 41: return "BASS_ERROR_FILEFORM";
    case 42: return "BASS_ERROR_SPEAKER";
    case 43: return "BASS_ERROR_VERSION";
    case 44: return "BASS_ERROR_CODEC";
    case 45: return "BASS_ERROR_ENDED";
    case -1: return "BASS_ERROR_UNKNOWN";
    default: return "";
    }
}

[[noreturn]] void RaiseNotLoaded()
{
    // Carriage return between the headline and the error text; -7 asks BassErrorText for the
    // thread's current code.
    const QString text = QStringLiteral("BASS.DLL not Loaded!") + QChar(13) + BassErrorText(-7);
    throw std::runtime_error(text.toStdString());
}
}

QString BassErrorText(int code)
{
    // -7 is the sentinel meaning "the last error on this thread". Example: BassErrorText(20) gives
    // "BASS_ERROR_ILLPARAM (20)".
    if (code == -7)
        code = BASS_ErrorGetCode();
    return QString::fromLatin1(ErrorName(code)) + QStringLiteral(" (") + QString::number(code) + QLatin1Char(')');
}

// Opens the output at 44100 Hz, or at the device's highest rate when asked and higher.
void OpenOutput(TWindowHandle handle, bool maxRate)
{
    if (!BASS_Init(-1, 44100, 0, handle, nullptr))
        RaiseNotLoaded();
    if (!maxRate)
        return;
    BASS_INFO info{};
    // When the info cannot be read or the rate is no higher, the 44100 Hz output stays.
    if (!BASS_GetInfo(&info) || info.maxrate <= 44100)
        return;
    // Closed before reopening. If the higher rate fails, 44100 Hz is tried again, and only that
    // second failure throws.
    BASS_Free();
    if (BASS_Init(-1, info.maxrate, 0, handle, nullptr))
        return;
    if (!BASS_Init(-1, 44100, 0, handle, nullptr))
        RaiseNotLoaded();
}

void InitBass(TWindowHandle handle, bool maxRate)
{
    // Repeat calls do nothing until FreeBass clears the flag.
    if (BassInitialized)
        return;
    FloatFlag = 0;
    // The upper 16 bits of the version must be 0x0204.
    if ((BASS_GetVersion() >> 16) != 0x0204)
        throw std::runtime_error("An incorrect version of BASS.DLL was loaded (2.4 is required)");
    if (InitHook)
        InitHook(handle, maxRate);
    else
        OpenOutput(handle, maxRate);
    BassInitialized = true;
    // At the end of the program (after main has returned, so after the window and its player)
    // the output is closed and the layer's threads are joined.
    static const bool freeAtExit = [] { return std::atexit(&FreeBass) == 0; }();
    (void)freeAtExit;
    // Plug-ins are loaded on every successful init, after the output is open.
    LoadPlugins();
}

void FreeBass()
{
    // Does nothing when not initialized, so the atexit call after an explicit FreeBass is
    // harmless.
    if (!BassInitialized)
        return;
    BASS_Free();
    BassInitialized = false;
}

void LoadPlugins()
{
    BASS_SetConfig(BASS_CONFIG_NET_PLAYLIST, 1);
    BASS_SetConfig(BASS_CONFIG_NET_PREBUF, 25);
    UnicodeFlag = BASS_UNICODE;
    // Rebuilt from scratch on each call; every extension list is prefixed with ';', so one plug-in
    // with "*.flac" gives ";*.flac".
    PluginExtensions.clear();
    const QString folder = PluginFolder.isEmpty() ? QCoreApplication::applicationDirPath() : PluginFolder;
    const QDir dir(folder);
    const QStringList skip = QStringLiteral("x.so|ow.so|sp.so|enc.so").split(QLatin1Char('|'));
    const QStringList names = dir.entryList({QStringLiteral("bass*.so")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QString lower = name.toLower();
        // Matched as substrings of the lower-cased file name, so case does not matter.
        if (std::any_of(skip.begin(), skip.end(), [&](const QString& s) { return lower.contains(s); }))
            continue;
        // The layer resolves a bare name against the program's folder; pass the full path so a
        // folder set for tests works too.
        const QString path = dir.filePath(name);
        const HPLUGIN plugin = BASS_PluginLoad(path.utf16(), UnicodeFlag);
        // A file that fails to load is skipped without a message.
        if (!plugin)
            continue;
        const BASS_PLUGININFO* info = BASS_PluginGetInfo(plugin);
        for (DWORD i = 0; info && i < info->formatc; ++i)
            PluginExtensions += QLatin1Char(';') + QString::fromLocal8Bit(info->formats[i].exts);
    }
}
