#include "Startup.h"

#include "FirstPaint.h"
#include "QuitSignals.h"
#include "TMainDesktop.h"
#include "TfMain.h"
#include "audio/TBassSimpleFX.h"
#include "content/InstallSettings.h"
#include "content/TIniFile.h"
#include "platform/Connectivity.h"
#include "platform/ProgramFolder.h"
#include "platform/SingleInstance.h"
#include "update/SetupLeftovers.h"
#include "windows/Dialogs.h"
#include "windows/MailPasswordStore.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>

void SetUpFont()
{
    // Only the regular face: Wine's Tahoma Bold carries the regular glyphs on wider advances,
    // so its bold text looks letter-spaced. Without it the bold weight is made from the regular
    // outlines, which is how bold Tahoma looks at this size.
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"));
    QFont font(QStringLiteral("Tahoma"));
    font.setFamilies({ QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans") });
    font.setPixelSize(11);
    QApplication::setFont(font);
}

namespace {
void SetUpTranslations(QApplication& app)
{
    auto* qt = new QTranslator(&app);
    if (qt->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qt);
}
}

namespace {
// The value of "--play FILE-OR-URL" among the arguments: what to play as soon as the window is up.
QString PlayArgument(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--play") == 0)
            return QString::fromLocal8Bit(argv[i + 1]);
    return QString();
}
}

InstallSettings ReadInstallSettings()
{
    TIniFile ini(ProgramFolder::File(QStringLiteral("options.ini")));
    ini.Load();
    return InstallSettings::Read(ini);
}

int RunProgram(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--set-mail-password") == 0) {
            // Works without a display: only the secret store is needed.
            QCoreApplication core(argc, argv);
            MailPasswordStore::SetFromStandardInput();
            return QCoreApplication::exec();
        }
    }
    // The window's animations send small pictures many times a second. Through X shared memory
    // each one costs a round trip to the X server before the next paint (the server must be done
    // reading the shared image); sent in the request itself they cost a copy of a few kilobytes.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvanta"));
    QApplication::setApplicationDisplayName(QStringLiteral("Orvanta"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    SetUpTranslations(app);
    SetUpFont();

    SingleInstance guard(QStringLiteral("OV_1"));
    if (!guard.TryAcquire()) {
        // The box is the only window of this copy: it ends when the box is closed.
        QMessageBox* box = Dialogs::Show(nullptr, Dialogs::Kind::Warning, QStringLiteral("Ошибка запуска"),
                                         QStringLiteral("Программа Orvanta уже запущена, посмотрите в трее"));
        if (box) {
            QObject::connect(box, &QMessageBox::finished, &app, &QApplication::quit);
            QApplication::exec();
        }
        return 0;
    }
    // The program lives in the tray; closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    // Folders left by the setup of an earlier update, which ran from them.
    RemoveOldSetupFolders(ProgramFolder::Path(),
                          QFileInfo(QCoreApplication::applicationFilePath()).lastModified());

    const InstallSettings settings = ReadInstallSettings();
    // Set before the audio layer starts, so that its libraries leave these signals to us.
    TfMain* running = nullptr;
    QuitSignals::Install([&running] {
        if (running)
            running->pmiMainCloseClick();
        else
            QCoreApplication::exit(0);
    });
    // A label site on this machine (the demo site) needs no network to be reached.
    if (IsOnThisMachine(settings.SiteUrl))
        SetConnectivityProbe(std::make_shared<LoopbackProbe>());
    DeferUntilFirstPaint(true);
    TfMain main(settings);
    running = &main;
    // Keys, screen readers, the media-player interface and notifications; a child of the window.
    new TMainDesktop(main);
    main.adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = main.frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        main.move(r.topLeft());
    }
    main.show();
    if (const QString source = PlayArgument(argc, argv); !source.isEmpty())
        QTimer::singleShot(0, &main, [&main, source] { main.Session()->PlaySource(source); });
    QApplication::exec();
    return 0;
}
