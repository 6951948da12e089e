#pragma once
// The program's audio player: one channel of the audio layer at a time, opened from a local file,
// a tracker module, a network stream ("http…") or a memory block.
//
// Lives on the UI thread: every operation runs there and every notification is raised there. The
// layer's syncs arrive on its sync thread and are queued to the UI thread stamped with the channel
// they belong to; one for a channel closed or replaced since is dropped.
//
// A network source opens asynchronously: Play starts the open on a thread of its own and returns
// at once. Every open is a request with a number; a newer request (another Play, a local file, a
// memory block), Stop, Pause with nothing open, Reset and the player's destruction supersede it.
// A superseded open is aborted and its channel, if one still arrives, is freed without a word:
// only the newest request raises OnPlay, OnStreamError or OnTitleChange.
#include "audio/bass.h"
#include "audio/PlayerStatus.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The owner window as given to BASS_Init; only passed through.
using TWindowHandle = void*;

// Last measured level, 0..1 per side.
struct TBassLevel {
    double left = 0;
    double right = 0;
};

// The 128-byte ID3v1 record: ANSI text padded with zero bytes.
#pragma pack(push, 1)
struct TAG_ID3 {
    char id[3];
    char title[30];
    char artist[30];
    char album[30];
    char year[4];
    char comment[30];
    uint8_t genre;
};
#pragma pack(pop)
static_assert(sizeof(TAG_ID3) == 128);

// Replaces the opening of the output inside InitBass (window handle, ask for the highest rate).
using TInitHook = void (*)(TWindowHandle handle, bool maxRate);

// Process-wide state of the player unit. Touched on the UI thread only.
extern bool BassInitialized;       // InitBass has run
extern uint32_t FloatFlag;         // added to the flags of every stream the player makes (0 or 256)
extern uint32_t UnicodeFlag;       // BASS_UNICODE once LoadPlugins ran
extern QString PluginExtensions;   // ";*.flac;*.opus…" of the loaded plug-ins
extern TInitHook InitHook;         // set by TBassSimpleFX
extern QString PluginFolder;       // folder scanned for "bass*.so"; empty = the program file's folder

// "BASS_ERROR_FILEOPEN (2)"; -7 means the layer's last error; an unnamed code gives " (code)".
QString BassErrorText(int code);
// One-time set-up of the layer. Throws std::runtime_error with the program's texts.
void InitBass(TWindowHandle handle, bool maxRate);
// Closes the layer: the output device and the layer's threads are closed and joined. Every
// player must be destroyed before. InitBass registers it to run at exit; InitBass may run again
// afterwards.
void FreeBass();
// Scans PluginFolder (or the program's folder) for format plug-ins.
void LoadPlugins();
// "%.2d:%.2d" below an hour, else "%d:%.2d:%.2d"; seconds rounded half to even.
QString TimeText(double seconds);
// Value of the StreamTitle key of an ICY metadata block; `found` false when the key is absent.
QString ParseStreamTitle(const QString& meta, bool* found);
// Metadata bytes as text: UTF-8 when `unicode` and valid, else Windows-1251.
QString DecodeMetaText(const QByteArray& bytes, bool unicode);

class TBassSimple : public QObject {
    Q_OBJECT
public:
    using TNotify = std::function<void(TBassSimple*)>;
    using TMessage = std::function<void(const QString& text, const QString& caption)>;

    // Runs InitBass(handle, true) on the first player; throws std::runtime_error when it fails.
    explicit TBassSimple(TWindowHandle handle, QObject* parent = nullptr);
    ~TBassSimple() override;

    // Opens `name` unless it is open already, then starts it (OnPlay). Empty: resume/restart/reopen.
    // A network source ("http…"/"https…", any case) is opened asynchronously: the title becomes
    // "Loading ...", OnTitleChange is raised, and Play returns at once; when the open ends the
    // channel starts (OnPlay) or OnStreamError is raised. Play of the source that is opening
    // lets that open go on.
    void Play(const QString& name = QString());
    // Plays the memory block; it must outlive the channel.
    void Play(const QByteArray* memory);
    void OpenFile(const QString& name);
    void OpenStream(const QByteArray* memory);
    virtual void Pause();
    virtual void Stop();
    virtual void Reset();
    void FreeStream();
    virtual void CreateStream();
    virtual void ReadTitleTag();

    int Status() const;  // one of PlayerStatus
    // A network open is in progress (Status() is -1 meanwhile).
    bool Opening() const { return FOpening; }
    double SecondsLength() const;
    double SecondsPosition() const;
    void SetSecondsPosition(double seconds);
    int32_t SecondsToBytes(double seconds) const;
    QString TimeLength() const;
    QString TimePosition() const;
    uint8_t Volume() const { return Rvolume; }
    void SetVolume(uint8_t value);
    void ChannelLevel(bool scaleByVolume);
    int Channels() const;
    QString ChannelsText() const;
    int kbps() const;
    int kHz() const;
    void ProcessPause();
    void ProcessContinue();

    QString filename() const { return Rfilename; }
    bool Radio() const { return bassRadio; }
    bool Memory() const { return bassMemory; }

    bool RadioTitleUnicode = true;
    bool FreeOnStop = true;
    TWindowHandle Handle = nullptr;
    std::atomic<HSTREAM> Stream{0};  // the frame thread reads it for the spectrum
    TNotify OnEndPlay, OnStop, OnPlay, OnFree, OnReady, OnChangePosition, OnTitleChange, OnStreamError;
    // Shows a warning box owned by Handle; unset: the text goes to standard error. Raised by a
    // queued call after the operation that failed has returned, never from inside it.
    TMessage OnMessage;
    TBassLevel Channel;
    TAG_ID3 IDv1Tag{};
    QString title;

    // Layer callbacks (sync thread): queue the matching handler to the UI thread.
    static void EndSync(HSYNC sync, DWORD channel, DWORD data, void* user);
    static void FreeSync(HSYNC sync, DWORD channel, DWORD data, void* user);
    static void SetPosSync(HSYNC sync, DWORD channel, DWORD data, void* user);
    static void StreamTitleSync(HSYNC sync, DWORD channel, DWORD data, void* user);

private:
    double StreamSeconds(QWORD bytes) const;
    struct TUrlOpen;
    uint8_t Rvolume = 100;
    uint64_t FRequest = 0;        // number of the newest open request
    bool FOpening = false;        // a network open of request FRequest is in progress
    bool FPlayWhenOpen = false;   // start the channel when that open succeeds
    std::vector<std::shared_ptr<TUrlOpen>> FOpens;  // network opens whose thread is not joined yet

    void StartUrlOpen(DWORD flags);
    void UrlOpened(const std::shared_ptr<TUrlOpen>& open);
    void JoinOpen(const std::shared_ptr<TUrlOpen>& open);
    void StartChannel();
    void TellNoDevice();

protected:
    bool Loaded = false;
    bool bassMemory = false;
    const QByteArray* MemoryPointer = nullptr;
    bool Played = false;
    bool Paused = false;
    bool bassRadio = false;
    QString Rfilename;
    double ProcessPosition = -1.0;
    int32_t ProcessState = -1;

    void Message(const QString& text, const QString& caption);
    void Raise(const TNotify& event);
    // Supersedes the pending network open, if any: it is aborted and will raise nothing.
    void CancelOpen();
    // The set-up of a channel just made (volume, syncs, title, OnReady, OnTitleChange).
    void SetUpStream();
    // Called at the end of SetUpStream, before the channel starts.
    virtual void StreamMade() {}
    // UI-thread halves of the syncs.
    void EndPlayed(HSTREAM channel);
    void Freed(HSTREAM channel);
    void PositionSet(HSTREAM channel);
    void ApplyTitle(const QByteArray& meta, bool present);
    HSTREAM OpenLocal(bool* tried);  // tried false: rejected with a message box
};
