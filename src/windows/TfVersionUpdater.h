#pragma once
// The update window: lists the changes of a newer release and, on "Обновить", downloads the
// setup program with its detached signature, starts it once the signature is verified and ends
// this program. A top-level window of its own with its own taskbar entry; at most one exists.
//
// Use (UI thread only): TfVersionUpdater::OfferUpdate(descriptorFile, RunningVersion(), trust)
// from the descriptor's OnDownload. Closing destroys the window, stops a running download and
// empties `fVersionUpdater`.
#include "content/ISetupProgress.h"
#include "update/SetupLauncher.h"
#include "update/SetupSignature.h"
#include "update/VersionUpdater.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TLoader;
class TSetupLoader;

class TfVersionUpdater : public QWidget, public ISetupProgress
{
    Q_OBJECT
public:
    explicit TfVersionUpdater(const TSetupTrust& trust);
    ~TfVersionUpdater() override;

    // Reads and deletes the update descriptor `file` and, when it offers a release newer than
    // `running` with changes, shows the window with them. Throws as TakeUpgradeOffer.
    static void OfferUpdate(const QString& file, const QString& running, const TSetupTrust& trust);
    // Creates and shows the window for `offer` unless one exists, then adds the numbered lines
    // of its changes. Returns the window (also `fVersionUpdater`).
    static TfVersionUpdater* ShowOffer(const TUpgradeOffer& offer, const TSetupTrust& trust);

    // Ends the program at once after the setup has started, without the main window's own
    // close handling. The application may replace it; tests do.
    static std::function<void()> OnEndProgram;

    QString SetupURL;                 // URL of the setup program; its signature is at SetupURL + ".p7s"
    QString SetupFile;                // where the setup is saved: program folder + "ovs.exe"
    QPointer<TSetupLoader> Updater;   // the running setup download
    QPointer<TLoader> SignatureLoader;  // the running signature download, before the setup's

    // At most this many changes are listed; a line "… и ещё N" stands for the rest.
    static constexpr int MaxFeatureLines = 200;
    // Adds "1) text", "2) text", … after the lines already shown.
    void AddFeatures(const QStringList& features);
    // The lines AddFeatures adds.
    static QStringList FeatureLines(const QStringList& features);

    void bUpdateClick();
    // The setup is complete on disk: its copy and signature check start on a worker thread.
    void SetupDownloaded(TLoader* sender);
    // The check's result, on the UI thread: start the checked copy and end, or tell the listener.
    void SetupChecked(TCheckedSetup& setup);
    bool Checking = false;            // the setup is being checked
    void bCancelClick();

    // ISetupProgress, driven by Updater on the UI thread.
    void SetProgressMaximum(qint64 bytes) override;
    void SetProgressPosition(qint64 bytes) override;

    QLabel* lbFeatures = nullptr;
    QPlainTextEdit* mmFeatures = nullptr;
    QProgressBar* pbUpdate = nullptr;
    QPushButton* bUpdate = nullptr;
    QPushButton* bCancel = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;  // FormClose

private:
    void StartSetupDownload();
    void FormClose();
    void Tell(const QString& text);

    TSetupTrust Trust;
    int FBarMaximum = 100;  // the bar's range during the download, kept while the check runs
};

// The open update window, nullptr when there is none.
extern TfVersionUpdater* fVersionUpdater;
