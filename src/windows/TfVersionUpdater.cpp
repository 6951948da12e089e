/*
 * Drives the update window from offer to setup start. ShowOffer creates the single window, held in
 * fVersionUpdater, and appends numbered change lines to it. The Update button then starts a chain
 * of steps: the signature download, then the setup download, which reports progress through the
 * ISetupProgress methods, then a check of the downloaded file on a worker thread while the bar
 * shows a busy state. SetupChecked either warns through Dialogs or calls OnEndProgram. FormClose
 * runs from both closeEvent and the destructor; it detaches the callbacks of whichever loader is
 * still running and stops it.
 */
#include "TfVersionUpdater.h"

#include "Dialogs.h"
#include "FormButton.h"
#include "content/TLoader.h"
#include "content/TSetupLoader.h"
#include "platform/ProgramFolder.h"
#include "update/SetupLauncher.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <limits>

TfVersionUpdater* fVersionUpdater = nullptr;
// The default ends the event loop with exit code 0. SetupChecked calls it only after
// StartCheckedSetup reported neither NotVerified nor NotStarted.
std::function<void()> TfVersionUpdater::OnEndProgram = [] { QCoreApplication::exit(0); };

namespace {
constexpr int kWidth = 324;
constexpr int kHeight = 287;
// The signature download is capped at 1 << 20 = 1048576 bytes through the loader's MaxBodyBytes.
constexpr long long kMaxSignatureBytes = 1 << 20;

int ProgressValue(qint64 bytes)
{
    // Narrows a byte count to the bar's int range without wrapping. Negatives become 0, and a
    // 3000000000-byte setup is pinned at 2147483647.
    return int(std::clamp<qint64>(bytes, 0, std::numeric_limits<int>::max()));
}
}

TfVersionUpdater::TfVersionUpdater(const TSetupTrust& trust)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                           | Qt::WindowCloseButtonHint)
    , SetupFile(ProgramFolder::File(QStringLiteral("ovs.exe")))
    , Trust(trust)
{
    setObjectName(QStringLiteral("fVersionUpdater"));
    setProperty("skinSection", QStringLiteral("FORM"));
    // close() therefore destroys the window, and the destructor then clears fVersionUpdater.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Обновление программы"));
    setFixedSize(kWidth, kHeight);

    lbFeatures = new QLabel(QStringLiteral("Доступна новая версия со следующими изменениями:"), this);
    lbFeatures->setObjectName(QStringLiteral("lbFeatures"));
    lbFeatures->setGeometry(8, 8, 308, 16);

    mmFeatures = new QPlainTextEdit(this);
    mmFeatures->setObjectName(QStringLiteral("mmFeatures"));
    mmFeatures->setProperty("skinSection", QStringLiteral("EDIT"));
    mmFeatures->setGeometry(8, 27, 308, 198);
    mmFeatures->setReadOnly(true);
    mmFeatures->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmFeatures->setFont(QFont(QStringLiteral("Tahoma"), 8));

    pbUpdate = new QProgressBar(this);
    pbUpdate->setObjectName(QStringLiteral("pbUpdate"));
    pbUpdate->setProperty("skinSection", QStringLiteral("GAUGE"));
    pbUpdate->setGeometry(8, 231, 308, 16);
    pbUpdate->setRange(0, 100);
    pbUpdate->setValue(0);
    pbUpdate->setTextVisible(false);

    bUpdate = FormButton(this, QStringLiteral("Обновить"), "bUpdate", QRect(8, 253, 140, 25),
                         &TfVersionUpdater::bUpdateClick);
    bCancel = FormButton(this, QStringLiteral("Отмена"), "bCancel", QRect(176, 253, 140, 25),
                         &TfVersionUpdater::bCancelClick);
}

TfVersionUpdater::~TfVersionUpdater()
{
    FormClose();
    if (fVersionUpdater == this)
        fVersionUpdater = nullptr;
}

void TfVersionUpdater::OfferUpdate(const QString& file, const QString& running, const TSetupTrust& trust)
{
    // Nothing is shown when TakeUpgradeOffer yields no offer.
    if (const auto offer = TakeUpgradeOffer(file, running))
        ShowOffer(*offer, trust);
}

TfVersionUpdater* TfVersionUpdater::ShowOffer(const TUpgradeOffer& offer, const TSetupTrust& trust)
{
    // Only the first offer sets the title, SetupURL and position. A later offer only appends its
    // changes to the existing window, which keeps the first SetupURL.
    if (!fVersionUpdater) {
        fVersionUpdater = new TfVersionUpdater(trust);
        fVersionUpdater->setWindowTitle(QStringLiteral("Обновление до версии ") + offer.Version);
        fVersionUpdater->SetupURL = offer.SetupURL;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            fVersionUpdater->move(screen->availableGeometry().center() - fVersionUpdater->rect().center());
        fVersionUpdater->show();
    }
    fVersionUpdater->AddFeatures(offer.Features);
    return fVersionUpdater;
}

void TfVersionUpdater::AddFeatures(const QStringList& features)
{
    mmFeatures->appendPlainText(FeatureLines(features).join(QLatin1Char('\n')));
}

QStringList TfVersionUpdater::FeatureLines(const QStringList& features)
{
    QStringList lines;
    // With 250 features, shown is 200, and the lines are "1) …" to "200) …" followed by "… и ещё
    // 50".
    const int shown = int(std::min<qsizetype>(features.size(), MaxFeatureLines));
    for (int i = 0; i < shown; ++i)
        lines << QString::number(i + 1) + QStringLiteral(") ") + features[i];
    if (features.size() > shown)
        lines << QStringLiteral("… и ещё %1").arg(features.size() - shown);
    return lines;
}

void TfVersionUpdater::bUpdateClick()
{
    // Disabled so that a second click cannot start a second download chain alongside the first.
    bUpdate->setEnabled(false);
    // The signature comes first: it is small, and the setup is then written last, so a window
    // closed during the long download leaves no new setup behind. Without a signature the setup
    // is still fetched: it then fails the check, is deleted and the listener is told.
    const QString signature = SetupFile + QStringLiteral(".p7s");
    // Removing it first means the check can only use a signature fetched in this run.
    QFile::remove(signature);  // an old signature must not vouch for a new download
    auto* loader = new TLoader();
    loader->URLFile = SetupURL + QStringLiteral(".p7s");
    loader->LocalFile = signature;
    loader->Limits.MaxBodyBytes = kMaxSignatureBytes;
    // Success and failure both lead to the setup download. A missing signature is caught later by
    // the check, not here.
    loader->OnDownload = [this](TLoader*) { StartSetupDownload(); };
    loader->OnFailure = [this](TLoader*) { StartSetupDownload(); };
    // Kept in a QPointer so that FormClose can still reach and stop the loader while it runs.
    SignatureLoader = loader;
    loader->start();
}

void TfVersionUpdater::StartSetupDownload()
{
    // The signature step has ended. Clearing the pointer keeps FormClose from touching that loader
    // again.
    SignatureLoader = nullptr;
    auto* loader = new TSetupLoader();
    loader->URLFile = SetupURL;
    loader->LocalFile = SetupFile;
    // The loader reports the sizes it learns through SetProgressMaximum and SetProgressPosition on
    // this window.
    loader->SetProgressDisplay(this);
    loader->OnDownload = [this](TLoader* sender) { SetupDownloaded(sender); };
    Updater = loader;
    loader->start();
}

void TfVersionUpdater::SetupDownloaded(TLoader*)
{
    // Copying and checking a large setup takes a while: it runs on a thread of its own and the
    // window says what it is doing meanwhile.
    Updater = nullptr;
    Checking = true;
    // setRange(0, 0) below discards the download's maximum, so it is saved here; SetupChecked
    // restores it and fills the bar.
    FBarMaximum = pbUpdate->maximum();
    pbUpdate->setRange(0, 0);  // a busy bar
    pbUpdate->setFormat(QStringLiteral("Проверка подписи…"));
    pbUpdate->setTextVisible(true);
    // The window is passed as the callback's context, and the result arrives in SetupChecked on
    // the UI thread.
    CheckSetupInBackground(SetupFile, SetupFile + QStringLiteral(".p7s"), Trust, this,
                           [this](TCheckedSetup setup) { SetupChecked(setup); });
}

void TfVersionUpdater::SetupChecked(TCheckedSetup& setup)
{
    Checking = false;
    pbUpdate->setRange(0, FBarMaximum);
    pbUpdate->setValue(FBarMaximum);
    pbUpdate->setTextVisible(false);
    // Of the results, only NotVerified and NotStarted keep the program running; they show a
    // warning.
    const TSetupStart result = StartCheckedSetup(setup);
    if (result == TSetupStart::NotVerified) {
        Updater = nullptr;
        Tell(QStringLiteral("Не удалось проверить подпись обновления"));
        return;
    }
    if (result == TSetupStart::NotStarted) {
        Updater = nullptr;
        Tell(QStringLiteral("Не удалось запустить установку"));
        return;
    }
    // Skipped when OnEndProgram has been set to an empty function.
    if (OnEndProgram)
        OnEndProgram();
}

void TfVersionUpdater::bCancelClick()
{
    close();
}

void TfVersionUpdater::SetProgressMaximum(qint64 bytes)
{
    pbUpdate->setMaximum(ProgressValue(bytes));
}

void TfVersionUpdater::SetProgressPosition(qint64 bytes)
{
    // Without a known size the position may pass the maximum; the bar then stays full.
    pbUpdate->setValue(qMin(ProgressValue(bytes), pbUpdate->maximum()));
}

void TfVersionUpdater::closeEvent(QCloseEvent* event)
{
    // The destructor calls FormClose again later; that second call finds both pointers null and
    // does nothing.
    FormClose();
    QWidget::closeEvent(event);
}

// Stops the downloads and detaches the progress display, so that a worker that is still ending
// finds no window.
void TfVersionUpdater::FormClose()
{
    if (SignatureLoader) {
        // The callbacks are cleared before Stop, so that a loader finishing afterwards cannot call
        // into a window that is closing.
        SignatureLoader->OnDownload = nullptr;
        SignatureLoader->OnFailure = nullptr;
        SignatureLoader->Stop();
    }
    if (Updater) {
        Updater->SetProgressDisplay(nullptr);
        Updater->OnDownload = nullptr;
        Updater->Stop();
    }
    SignatureLoader = nullptr;
    Updater = nullptr;
}

void TfVersionUpdater::Tell(const QString& text)
{
    Dialogs::Show(this, Dialogs::Kind::Warning, QStringLiteral("Orvanta"), text);
}
