// Pictures of the main window in every skin, unfolded and folded, for the eye. Runs only when
// ORV_SHOT_DIR names a folder (scripts/screenshots.sh sets it and runs this under Xvfb).
#include "MainWindowUi.h"
#include "app/Startup.h"
#include "app/TListModel.h"
#include "app/TListView.h"
#include "app/TSkinManager.h"
#include "app/TfMain.h"
#include "platform/ProgramFolder.h"
#include "support/TestEnv.h"
#include "vis/TPanel.h"
#include "windows/Dialogs.h"
#include "windows/TfAbout.h"
#include "windows/TfMailer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <gmock/gmock.h>

namespace {

// Turns a skin name and a kind into a picture path under ORV_SHOT_DIR; for example "TV-b
// (internal)" with "folded" loses the suffix, has any spaces made dashes, is lower-cased and gives
// "<dir>/tv-b-folded.png".
QString FileName(const QString& skin, const char* kind)
{
    QString base = skin;
    base.remove(QStringLiteral(" (internal)"));
    base.replace(QLatin1Char(' '), QLatin1Char('-'));
    return QStringLiteral("%1/%2-%3.png").arg(qEnvironmentVariable("ORV_SHOT_DIR"), base.toLower(), QLatin1String(kind));
}

// Disabled in the suite: scripts/screenshots.sh runs it with ORV_SHOT_DIR set.
TEST(SkinScreenshots, DISABLED_EverySkinFoldedAndUnfolded)
{
    // Every picture path is built from this folder, so the run stops at once when it is not set.
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("ORV_SHOT_DIR"));
    // The program's own font, as its start-up sets it.
    SetUpFont();
    QTemporaryDir dir;
    ProgramFolder::SetOverride(dir.path());
    Dialogs::SetSink([](Dialogs::Kind, const QString&, const QString&) {});
    TfMain main{InstallSettings{}};
    ASSERT_TRUE(WaitListsRead(main));
    main.show();

    // Ten rows in three columns; the lists must be the same length, since the row count passed to
    // SetSource comes from the tracks alone.
    const QStringList tracks{"Северное сияние", "Ёлочные огни", "Rock & Roll Station", "Ветер перемен", "Полночь",
        "Тихий океан", "Город спит", "Последний трамвай", "Неон", "Рассвет"};
    const QStringList artists{"Аврора", "Полярный круг", "The Orvanta Band", "Ветер", "Ночные тени", "Лагуна",
        "Метро", "Депо", "Кварц", "Солнце"};
    const QStringList albums{"Зима", "Праздник", "Live", "Перемены", "Тьма", "Глубина", "Огни", "Кольцо", "Свет",
        "Утро"};
    auto* model = qobject_cast<TListModel*>(Ui(main).lvPlayList->model());
    model->SetSource({&tracks, &artists, &albums}, tracks.size());
    // Row 0 carries the marker and row 2 the selection, so each picture shows both looks on
    // different rows.
    model->SetMarkedRow(0);
    Ui(main).lvPlayList->selectionModel()->select(model->index(2, 0),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Ui(main).lbTrack->setText(QStringLiteral("Аврора — Северное сияние"));
    Ui(main).Label1->setText(QStringLiteral("00:01:23"));
    Ui(main).Label2->setText(QStringLiteral("00:04:56"));
    Ui(main).ScrollBar1->setValue(30);
    Ui(main).bLoop->setChecked(true);

    for (QAction* entry : Ui(main).pmiSkins) {
        entry->trigger();
        // The condition never holds, so this only waits out its full limit, letting the new skin
        // repaint before the grab.
        TestEnv::WaitFor([] { return false; }, 150);
        const QString skin = main.Skins()->SkinName();
        EXPECT_TRUE(main.grab().save(FileName(skin, "unfolded")));
        // Each click toggles its part; the second pair below unfolds the window again, so the next
        // skin starts unfolded.
        main.bHideAdsClick();
        main.bHidePlaylistClick();
        TestEnv::WaitFor([] { return false; }, 150);
        EXPECT_TRUE(main.grab().save(FileName(skin, "folded")));
        main.bHideAdsClick();
        main.bHidePlaylistClick();
        // The other windows take the same skin.
        Ui(main).pmiMainAbout->trigger();
        Ui(main).pmiMainContacts->trigger();
        TestEnv::WaitFor([] { return false; }, 150);
        // A window is grabbed only if it opened; both are deleted at the end of each round before
        // the next skin.
        if (fAbout) {
            EXPECT_TRUE(fAbout->grab().save(FileName(skin, "about")));
        }
        if (fMailer) {
            EXPECT_TRUE(fMailer->grab().save(FileName(skin, "mailer")));
        }
        delete fAbout;
        delete fMailer;
    }
    // The main menu as it drops down, in the first skin.
    Ui(main).pmiSkins.first()->trigger();
    Ui(main).pmMain->popup(main.mapToGlobal(QPoint(2, 25)));
    TestEnv::WaitFor([] { return false; }, 150);
    EXPECT_TRUE(Ui(main).pmMain->grab().save(FileName(QStringLiteral("tv-b"), "menu")));
    Ui(main).pmMain->hide();
    // Undoes the folder override and the dialog sink so later tests see neither.
    ProgramFolder::SetOverride(QString());
    Dialogs::SetSink({});
}

} // namespace
