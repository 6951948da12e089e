#include "audio/TBassSimple.h"

#include "audio/Engine.h"
#include "audio/UrlOpen.h"
#include "platform/ThreadHandOver.h"

#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace {
// Players alive, so a sync that arrives after a player was destroyed finds nothing to call. Never
// destroyed: the layer's sync thread may look here until the layer closes at exit.
std::mutex& PlayersLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}
std::set<const void*>& Players()
{
    static auto* players = new std::set<const void*>;
    return *players;
}

// Queues `work` to the player's thread if the player still exists. Runs on the sync thread.
template <class F>
void PostToPlayer(void* user, F work)
{
    std::lock_guard<std::mutex> lock(PlayersLock());
    if (!Players().count(user))
        return;
    auto* player = static_cast<TBassSimple*>(user);
    ThreadHandOver::Queue(player, std::move(work));
}

QString FilePart(const QString& name)
{
    return QFileInfo(name).fileName();
}

// Extension with the dot, lower case; "" when the file part has no dot.
QString Extension(const QString& name)
{
    const QString file = FilePart(name);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : file.mid(dot).toLower();
}

bool IsNetworkName(const QString& name)
{
    return name.left(4).toLower() == QLatin1String("http");
}

QString Latin1Field(const char* field, int size)
{
    const QByteArray bytes(field, qsizetype(strnlen(field, size_t(size))));
    return DecodeMetaText(bytes, true).trimmed();
}
}

TBassSimple::TBassSimple(TWindowHandle handle, QObject* parent) : QObject(parent)
{
    Loaded = false;
    InitBass(handle, true);
    ProcessPosition = -1.0;
    ProcessState = -1;
    Handle = handle;
    RadioTitleUnicode = true;
    FreeOnStop = true;
    Stream = 0;
    Rvolume = 100;
    {
        std::lock_guard<std::mutex> lock(PlayersLock());
        Players().insert(this);
    }
    TBassSimple::Reset();
    TellNoDevice();
}

// Without a real output the program plays silently; the listener is told once per process, in
// the words of a failed set-up of the library.
void TBassSimple::TellNoDevice()
{
    static bool told = false;
    if (told || !Engine::Get().SilentFallback())
        return;
    told = true;
    Message(QStringLiteral("BASS.DLL not Loaded!") + QChar(13) + BassErrorText(BASS_ERROR_DRIVER),
            QStringLiteral("Orvanta"));
}

// One network open: shared by the player (UI thread) and the thread that connects.
struct TBassSimple::TUrlOpen {
    uint64_t request = 0;
    // Set by the player: this open is superseded. The connection shares it, as it may read it
    // after the request is gone.
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    std::atomic<HSTREAM> handle{0};    // the channel made, until someone takes it
    std::atomic<int> error{BASS_OK};
    std::thread thread;
};

TBassSimple::~TBassSimple()
{
    {
        std::lock_guard<std::mutex> lock(PlayersLock());
        Players().erase(this);
    }
    CancelOpen();
    // The aborted opens end quickly: a connect or read checks the abort every few milliseconds,
    // and a name resolution that cannot be interrupted runs on a thread of its own.
    for (const auto& open : FOpens) {
        if (open->thread.joinable())
            open->thread.join();
        if (const HSTREAM h = open->handle.exchange(0))
            BASS_StreamFree(h);
    }
    FOpens.clear();
    TBassSimple::Reset();
}

// The box is shown by a queued call, after the operation that failed has returned, so that
// nothing the handler does can run in the middle of a player operation.
void TBassSimple::Message(const QString& text, const QString& caption)
{
    QMetaObject::invokeMethod(
        this,
        [this, text, caption] {
            if (OnMessage)
                OnMessage(text, caption);
            else
                fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
        },
        Qt::QueuedConnection);
}

void TBassSimple::Raise(const TNotify& event)
{
    if (event)
        event(this);
}

void TBassSimple::Play(const QString& name)
{
    // A sound card plugged in or a sound server started since: no restart needed.
    if (Engine::Get().SilentFallback())
        Engine::Get().RetryRealDevice();
    OpenFile(name);
    if (FOpening) {
        FPlayWhenOpen = true;
        return;
    }
    if (!Loaded)
        return;
    StartChannel();
}

void TBassSimple::StartChannel()
{
    if (BASS_ChannelPlay(Stream, Paused ? FALSE : TRUE)) {
        Paused = false;
        Played = true;
        Raise(OnPlay);
        return;
    }
    Message(QStringLiteral("Не удалось запустить воспроизведение\r\n\r\n") + BassErrorText(-7),
            QStringLiteral("Error Play"));
}

void TBassSimple::Play(const QByteArray* memory)
{
    OpenStream(memory);
    Play(QString());
}

void TBassSimple::OpenFile(const QString& name)
{
    // The source that is opening (a short name means the remembered one) goes on opening.
    if (FOpening && (name.size() < 3 || name == Rfilename))
        return;
    if (!name.isEmpty())
        bassMemory = false;
    if (bassMemory)
        return;
    if (name.size() >= 3) {
        if (!Loaded || name != Rfilename) {
            Rfilename = name;
            CreateStream();
        }
    } else if (!Loaded && Rfilename.size() > 3) {
        CreateStream();
    }
}

void TBassSimple::OpenStream(const QByteArray* memory)
{
    MemoryPointer = memory;
    bassMemory = true;
    CreateStream();
}

void TBassSimple::Pause()
{
    if (!Loaded) {
        CancelOpen();
        return;
    }
    if (Paused) {
        Play(QString());
        return;
    }
    BASS_ChannelPause(Stream);
    Paused = true;
    Played = false;
}

void TBassSimple::Stop()
{
    if (!Loaded) {
        if (FOpening)
            bassRadio = false;
        CancelOpen();
        return;
    }
    bassRadio = false;
    BASS_ChannelStop(Stream);
    SetSecondsPosition(0);
    Paused = false;
    Played = false;
    Raise(OnStop);
    if (FreeOnStop)
        FreeStream();
}

void TBassSimple::Reset()
{
    CancelOpen();
    Loaded = false;
    Played = false;
    Paused = false;
    Rfilename.clear();
    FreeStream();
}

void TBassSimple::FreeStream()
{
    Loaded = false;
    if (Stream == 0)
        return;
    Played = false;
    Paused = false;
    BASS_ChannelStop(Stream);
    BASS_StreamFree(Stream);
    Stream = 0;
}

void TBassSimple::CancelOpen()
{
    ++FRequest;
    FOpening = false;
    FPlayWhenOpen = false;
    for (const auto& open : FOpens)
        *open->cancel = true;
}

// Starts the open of Rfilename on a thread of its own; the result comes back to UrlOpened.
void TBassSimple::StartUrlOpen(DWORD flags)
{
    auto open = std::make_shared<TUrlOpen>();
    open->request = FRequest;
    FOpening = true;
    FOpens.push_back(open);
    open->thread = std::thread([this, open, url = Rfilename.toLocal8Bit(), flags] {
        int error = BASS_OK;
        const HSTREAM h = OrvStreamCreateURL(url.constData(), flags, open->cancel, &error);
        open->error = error;
        open->handle = h;
        // Superseded meanwhile: nobody wants the channel.
        if (*open->cancel)
            if (const HSTREAM stale = open->handle.exchange(0))
                BASS_StreamFree(stale);
        PostToPlayer(this, [this, open] { UrlOpened(open); });
    });
}

void TBassSimple::JoinOpen(const std::shared_ptr<TUrlOpen>& open)
{
    if (open->thread.joinable())
        open->thread.join();  // it has posted its result and is ending
    FOpens.erase(std::remove(FOpens.begin(), FOpens.end(), open), FOpens.end());
}

// UI thread: the open of request `open->request` has ended.
void TBassSimple::UrlOpened(const std::shared_ptr<TUrlOpen>& open)
{
    JoinOpen(open);
    const HSTREAM h = open->handle.exchange(0);
    if (open->request != FRequest || !FOpening) {
        if (h)
            BASS_StreamFree(h);
        return;
    }
    FOpening = false;
    const bool play = FPlayWhenOpen;
    FPlayWhenOpen = false;
    const uint64_t request = FRequest;
    Stream = h;
    const char* meta = Stream ? BASS_ChannelGetTags(Stream, BASS_TAG_META) : nullptr;
    ApplyTitle(meta ? QByteArray(meta) : QByteArray(), meta != nullptr);
    if (request != FRequest)
        return;  // a handler of the title started something else
    if (!Stream) {
        Raise(OnStreamError);
        return;
    }
    SetUpStream();
    if (play && Loaded && request == FRequest)
        StartChannel();
}

HSTREAM TBassSimple::OpenLocal(bool* tried)
{
    *tried = false;
    if (!QFileInfo::exists(Rfilename)) {
        Message(QStringLiteral("Файл не найден\r\n") + Rfilename, QStringLiteral("Error"));
        return 0;
    }
    const QString ext = Extension(Rfilename);
    const auto in = [&](const QString& list) { return !ext.isEmpty() && list.contains(ext); };
    *tried = true;
    if (in(QStringLiteral("*.mo3;*.xm;*.mod;*.s3m;*.it;*.mtm;*.umx")))
        return BASS_MusicLoad(FALSE, Rfilename.utf16(), 0, 0, UnicodeFlag | BASS_MUSIC_PRESCAN, 0);
    if (in(QStringLiteral("*.mp3;*.mp2;*.mp1;*.ogg;*.wav;*.aiff") + PluginExtensions))
        return BASS_StreamCreateFile(FALSE, Rfilename.utf16(), 0, 0, FloatFlag | UnicodeFlag);
    *tried = false;
    Message(QStringLiteral("Неизвестный формат файла\r\n") + Rfilename, QStringLiteral("Error"));
    return 0;
}

void TBassSimple::CreateStream()
{
    CancelOpen();
    FreeStream();
    Loaded = false;
    bassRadio = false;
    if (bassMemory) {
        const QByteArray* block = MemoryPointer;
        Stream = block ? BASS_StreamCreateFile(TRUE, block->constData(), 0, QWORD(block->size()), FloatFlag) : 0;
    } else if (Rfilename.size() < 4) {
        return;
    } else if (IsNetworkName(Rfilename)) {
        title = QStringLiteral("Loading ...");
        bassRadio = true;
        const uint64_t request = FRequest;
        Raise(OnTitleChange);
        if (request == FRequest)  // the handler did not start something else
            StartUrlOpen(FloatFlag | BASS_STREAM_AUTOFREE);
        return;
    } else {
        bool tried = false;
        Stream = OpenLocal(&tried);
        if (!tried)
            return;
    }
    if (!Stream) {
        Raise(OnStreamError);
        return;
    }
    SetUpStream();
}

void TBassSimple::SetUpStream()
{
    Loaded = true;
    SetVolume(Rvolume);
    BASS_ChannelSetSync(Stream, BASS_SYNC_END, 0, &TBassSimple::EndSync, this);
    if (!bassRadio)
        BASS_ChannelSetSync(Stream, BASS_SYNC_SETPOS, 0, &TBassSimple::SetPosSync, this);
    BASS_ChannelSetSync(Stream, BASS_SYNC_FREE, 0, &TBassSimple::FreeSync, this);
    if (!bassMemory)
        ReadTitleTag();
    const uint64_t request = FRequest;
    Raise(OnReady);
    if (request != FRequest)
        return;
    if (!bassMemory && OnTitleChange) {
        if (bassRadio)
            BASS_ChannelSetSync(Stream, BASS_SYNC_META, 0, &TBassSimple::StreamTitleSync, this);
        Raise(OnTitleChange);
        if (request != FRequest)
            return;
    }
    StreamMade();
}

void TBassSimple::ReadTitleTag()
{
    const char* tag = BASS_ChannelGetTags(Stream, BASS_TAG_ID3);
    memset(&IDv1Tag, 0, sizeof IDv1Tag);
    if (bassRadio)
        return;
    if (!tag) {
        memcpy(IDv1Tag.id, "non", 3);
        title = FilePart(Rfilename);
        return;
    }
    memcpy(&IDv1Tag, tag, sizeof IDv1Tag);
    const QString artist = Latin1Field(IDv1Tag.artist, sizeof IDv1Tag.artist);
    const QString name = Latin1Field(IDv1Tag.title, sizeof IDv1Tag.title);
    if (artist.size() >= 2 && name.size() >= 2)
        title = artist + QStringLiteral(" - ") + name;
    else
        title = FilePart(Rfilename);
}

// The title from a metadata block (`present` false: the stream has none).
void TBassSimple::ApplyTitle(const QByteArray& meta, bool present)
{
    title = Rfilename;
    if (!present) {
        Raise(OnTitleChange);
        return;
    }
    bool found = false;
    const QString value = ParseStreamTitle(DecodeMetaText(meta, RadioTitleUnicode), &found);
    if (!found)
        return;
    title = value.trimmed().size() < 2 ? Rfilename : value;
    Raise(OnTitleChange);
}

int TBassSimple::Status() const
{
    if (!Loaded)
        return PlayerStatus::NothingOpen;
    if (Paused)
        return PlayerStatus::Paused;
    return Played ? PlayerStatus::Playing : PlayerStatus::Open;
}

// A byte count of the stream in seconds; 0 for the error value.
double TBassSimple::StreamSeconds(QWORD bytes) const
{
    return bytes == QWORD(-1) ? 0 : BASS_ChannelBytes2Seconds(Stream, bytes);
}

double TBassSimple::SecondsLength() const
{
    return Loaded ? StreamSeconds(BASS_ChannelGetLength(Stream, BASS_POS_BYTE)) : 0;
}

double TBassSimple::SecondsPosition() const
{
    return Loaded ? StreamSeconds(BASS_ChannelGetPosition(Stream, BASS_POS_BYTE)) : 0;
}

void TBassSimple::SetSecondsPosition(double seconds)
{
    if (!Loaded)
        return;
    BASS_ChannelSetPosition(Stream, BASS_ChannelSeconds2Bytes(Stream, seconds), BASS_POS_BYTE);
}

int32_t TBassSimple::SecondsToBytes(double seconds) const
{
    if (!Loaded)
        return 0;
    return int32_t(uint32_t(BASS_ChannelSeconds2Bytes(Stream, seconds)));
}

QString TBassSimple::TimeLength() const { return TimeText(SecondsLength()); }
QString TBassSimple::TimePosition() const { return TimeText(SecondsPosition()); }

void TBassSimple::SetVolume(uint8_t value)
{
    Rvolume = std::min<uint8_t>(value, 100);
    if (Loaded)
        BASS_ChannelSetAttribute(Stream, BASS_ATTRIB_VOL, float(Rvolume) / 100.0f);
}

void TBassSimple::ChannelLevel(bool scaleByVolume)
{
    Channel = TBassLevel{};
    if (Status() != PlayerStatus::Playing)
        return;
    const DWORD level = BASS_ChannelGetLevel(Stream);
    if (level == DWORD(-1))
        return;
    const double factor = scaleByVolume ? Rvolume / 100.0 : 1.0;
    Channel.left = (level & 0xFFFF) * factor / 32768.0;
    Channel.right = (level >> 16) * factor / 32768.0;
}

int TBassSimple::Channels() const
{
    if (Status() == PlayerStatus::NothingOpen)
        return 0;
    BASS_CHANNELINFO info{};
    return BASS_ChannelGetInfo(Stream, &info) ? int(info.chans) : 0;
}

QString TBassSimple::ChannelsText() const
{
    return Channels() == 1 ? QStringLiteral("mono") : QStringLiteral("stereo");
}

int TBassSimple::kbps() const
{
    if (!Loaded)
        return 0;
    const double seconds = SecondsLength();
    const QWORD size = BASS_StreamGetFilePosition(Stream, BASS_FILEPOS_END);
    if (seconds <= 0 || size == QWORD(-1))  // a zero length would divide by zero
        return 0;
    return int(double(size) / (seconds * 125.0) + 0.5);
}

int TBassSimple::kHz() const
{
    if (!Loaded)
        return 0;
    BASS_CHANNELINFO info{};
    return BASS_ChannelGetInfo(Stream, &info) ? int(info.freq) : 0;
}

void TBassSimple::ProcessPause()
{
    if (!Loaded || bassRadio) {
        ProcessPosition = -1.0;
    } else {
        ProcessPosition = SecondsPosition();
        ProcessState = Status();
    }
    FreeStream();
}

void TBassSimple::ProcessContinue()
{
    if (Loaded || ProcessPosition < 0)
        return;
    CreateStream();
    if (!Loaded || bassRadio)
        return;
    SetSecondsPosition(ProcessPosition);
    Paused = true;
    if (ProcessState == 1)
        Play(QString());
}

// ---- Syncs: sync thread -> UI thread, stamped with the channel. ----

void TBassSimple::EndSync(HSYNC, DWORD channel, DWORD, void* user)
{
    PostToPlayer(user, [p = static_cast<TBassSimple*>(user), channel] { p->EndPlayed(channel); });
}

void TBassSimple::FreeSync(HSYNC, DWORD channel, DWORD, void* user)
{
    PostToPlayer(user, [p = static_cast<TBassSimple*>(user), channel] { p->Freed(channel); });
}

void TBassSimple::SetPosSync(HSYNC, DWORD channel, DWORD, void* user)
{
    PostToPlayer(user, [p = static_cast<TBassSimple*>(user), channel] { p->PositionSet(channel); });
}

void TBassSimple::StreamTitleSync(HSYNC, DWORD channel, DWORD, void* user)
{
    // The block is read here: it is the one whose audio is now being heard.
    const char* meta = BASS_ChannelGetTags(channel, BASS_TAG_META);
    const QByteArray block = meta ? QByteArray(meta) : QByteArray();
    const bool present = meta != nullptr;
    PostToPlayer(user, [p = static_cast<TBassSimple*>(user), channel, block, present] {
        if (channel == p->Stream && p->Loaded)
            p->ApplyTitle(block, present);
    });
}

void TBassSimple::EndPlayed(HSTREAM channel)
{
    if (channel != Stream || !Loaded)
        return;
    Stop();
    Raise(OnEndPlay);
}

void TBassSimple::Freed(HSTREAM channel)
{
    if (channel != Stream || !Loaded)
        return;
    Loaded = false;
    Raise(OnFree);
}

void TBassSimple::PositionSet(HSTREAM channel)
{
    if (channel != Stream || !Loaded)
        return;
    Raise(OnChangePosition);
    if (!BASS_ChannelIsSliding(Stream, BASS_ATTRIB_VOL))
        SetVolume(Rvolume);
}
