/*
 * Turns a file's product version into dotted text. On Windows it comes from the fixed part of the
 * version resource, elsewhere from the ELF note that ReadElfVersionNote finds. Both give two
 * 32-bit words, which FormatVersion splits into four 16-bit parts; RunningVersion applies this to
 * the executable itself.
 */
#include "AnyFileVersion.h"

#include <QCoreApplication>

#ifndef Q_OS_WIN
#include "ElfVersionNote.h"
#else
#include <windows.h>
#include <vector>
#endif

namespace {
QString FormatVersion(quint32 ms, quint32 ls)
{
    return QString::asprintf("%u.%u.%u.%u", ms >> 16, ms & 0xFFFFu, ls >> 16, ls & 0xFFFFu);
}

#ifdef Q_OS_WIN
// The fixed part of the version resource: dwProductVersionMS / LS.
QString WindowsVersionOfFile(const QString& fileName)
{
    const std::wstring name = fileName.toStdWString();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(name.c_str(), &handle);
    if (size == 0)
        return {};
    std::vector<char> info(size);
    if (!GetFileVersionInfoW(name.c_str(), 0, size, info.data()))
        return {};
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    // The root block "\\" is the fixed part; an answer shorter than the struct is refused before
    // any field is read.
    if (!VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &len) || !fixed
        || len < sizeof(VS_FIXEDFILEINFO))
        return {};
    return FormatVersion(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
}
#endif
}

QString VersionOfFile(const QString& fileName)
{
#ifdef Q_OS_WIN
    return WindowsVersionOfFile(fileName);
#else
    const auto words = ReadElfVersionNote(fileName);
    if (!words)
        return {};
    return FormatVersion(words->first, words->second);
#endif
}

QString RunningVersion()
{
    return VersionOfFile(QCoreApplication::applicationFilePath());
}
