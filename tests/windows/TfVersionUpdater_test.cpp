/*
 * Tests the update window end to end against a local demo web site. Each test points the program
 * folder at one temporary directory and serves descriptors, setups and signatures from another.
 * Tests then drive the window through OfferUpdate, ShowOffer or button clicks. A timer accepts
 * every visible message box and keeps its text in Told. The OnEndProgram hook counts program ends
 * in Ended instead of ending the process. Setups are shell scripts that write a word into a marker
 * file, so a started setup shows up as that file's content.
 */
#include "windows/TfVersionUpdater.h"
#include "../update/TestPki.h"
#include "content/TLoader.h"
#include "platform/ProgramFolder.h"
#include "support/DemoSite.h"
#include "support/StallProbe.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <optional>

namespace {
// Built once in SetUpTestSuite, shared by every test of the suite and released in
// TearDownTestSuite.
std::unique_ptr<TestPki> Pki;

// Returns an empty array when the file cannot be opened, so a marker that was never written
// compares unequal to any expected word.
QByteArray ReadFile(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds an upgrade descriptor with one feature element per entry of features. Its url is only
// compared as text; tests that download a setup take the URL from OpenWindow instead.
QByteArray Descriptor(const char* version, QStringList features)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<upgrade version=\"" + QByteArray(version)
        + "\" url=\"http://127.0.0.1:9/ovs.exe\">";
    for (const QString& f : features)
        xml += "<feature value=\"" + f.toUtf8() + "\"/>";
    return xml + "</upgrade>";
}

class TfVersionUpdaterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Pki = std::make_unique<TestPki>(); }
    static void TearDownTestSuite() { Pki.reset(); }

    // A failed ASSERT here skips the test body. The program folder override makes every
    // ProgramFolder::File path land in the Program temporary directory.
    void SetUp() override
    {
        ASSERT_TRUE(Pki->Ok) << "openssl could not make the test certificates";
        ASSERT_TRUE(Program.isValid() && Content.isValid());
        ProgramFolder::SetOverride(Program.path());
        Site = std::make_unique<DemoSite>(Content.path());
        ASSERT_TRUE(Site->IsRunning()) << Site->Error().toStdString();
        // Replaces the real program end so the test process keeps running and the number of
        // requested ends can be checked.
        TfVersionUpdater::OnEndProgram = [this] { ++Ended; };
        // Message boxes run their own loop: answer them from a timer and keep their texts.
        QObject::connect(&BoxWatch, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    Told << box->text();
                    box->accept();
                }
        });
        // Polls every 20 ms, so a box is answered soon after it opens inside its own event loop.
        BoxWatch.start(20);
    }

    // Deferred deletions are flushed after the window closes and again after TLoader::StopAll, so
    // objects scheduled for deletion by this test are gone before the next test starts.
    void TearDown() override
    {
        BoxWatch.stop();
        if (fVersionUpdater)
            fVersionUpdater->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TLoader::StopAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TfVersionUpdater::OnEndProgram = nullptr;
        ProgramFolder::SetOverride(QString());
    }

    // Trust made of the expected publisher name and the test CA file; the failure test builds its
    // own with an empty publisher.
    TSetupTrust Trust() const { return { TestPki::Publisher, Pki->CaFile() }; }

    // Downloads the site's descriptor as the main window does and hands it to the window.
    bool CheckForUpdate(const QByteArray& xml, const QString& running = "1.2.4.113")
    {
        if (!DemoSite::WriteFile(Content.path(), "ovres/upgrade.xml", xml))
            return false;
        bool done = false;
        auto* loader = new TLoader();
        loader->URLFile = Site->Url("/ovres/upgrade.xml");
        loader->LocalFile = ProgramFolder::File("upgrade.xml");
        // done is captured by reference and running by value, so the callback reads the caller's
        // version even though it runs later from the event loop.
        loader->OnDownload = [&, running](TLoader*) {
            done = true;
            TfVersionUpdater::OfferUpdate(ProgramFolder::File("upgrade.xml"), running, Trust());
        };
        loader->start();
        return TestEnv::WaitFor([&] { return done; }, 10000);
    }

    // Puts a setup that writes `word` into the marker on the site, signed by `signer` (or not).
    void PublishSetup(const char* word, std::optional<TestPki::Signer> signer)
    {
        // The 50000 padding bytes make the setup large enough for the progress checks (maximum
        // above 50000, value above 4000 while dripping).
        const QByteArray script = "#!/bin/sh\necho " + QByteArray(word) + " > '" + QFile::encodeName(Marker) + "'\n";
        ASSERT_TRUE(DemoSite::WriteFile(Content.path(), "ovs.exe", script + QByteArray(50000, '#')));
        // The signature goes beside the setup as ovs.exe.p7s; with no signer none is written, and
        // a file left from an earlier run stays unless removed.
        if (signer) {
            ASSERT_TRUE(Pki->Sign(Content.filePath("ovs.exe"), Content.filePath("ovs.exe.p7s"), *signer));
        }
    }

    TfVersionUpdater* OpenWindow(const TSetupTrust& trust)
    {
        TfVersionUpdater* w = TfVersionUpdater::ShowOffer({ "1.2.4.114", Site->Url("/ovs.exe"), { "a" } }, trust);
        w->SetupFile = ProgramFolder::File("ovs.exe");
        return w;
    }

    // One string per memo line, split on newline.
    QStringList Lines() const { return fVersionUpdater->mmFeatures->toPlainText().split('\n'); }

    QTemporaryDir Program, Content;
    // Initialised from Program, which works only because Program is declared before Marker.
    QString Marker = Program.filePath("marker");
    std::unique_ptr<DemoSite> Site;
    QTimer BoxWatch;
    QStringList Told;
    int Ended = 0;
};

TEST_F(TfVersionUpdaterTest, ANewerReleaseOpensTheWindowWithNumberedChanges)
{
    ASSERT_TRUE(CheckForUpdate(Descriptor("1.2.4.114", { "Новый эквалайзер", "Исправлен звук" })));
    ASSERT_TRUE(fVersionUpdater);
    TfVersionUpdater* w = fVersionUpdater;
    EXPECT_EQ(w->windowTitle(), "Обновление до версии 1.2.4.114");
    EXPECT_EQ(w->SetupURL, "http://127.0.0.1:9/ovs.exe");
    EXPECT_EQ(Lines(), QStringList({ "1) Новый эквалайзер", "2) Исправлен звук" }));
    // The descriptor downloaded into the program folder is removed once the offer is handled.
    EXPECT_FALSE(QFileInfo::exists(ProgramFolder::File("upgrade.xml")));

    EXPECT_EQ(w->size(), QSize(324, 287));
    EXPECT_EQ(w->parentWidget(), nullptr) << "a window of its own, with its own taskbar entry";
    EXPECT_EQ(w->lbFeatures->text(), "Доступна новая версия со следующими изменениями:");
    EXPECT_EQ(w->mmFeatures->geometry(), QRect(8, 27, 308, 198));
    EXPECT_TRUE(w->mmFeatures->isReadOnly());
    // The skin's EDIT colours: no colours of its own.
    qApp->setStyleSheet("*[skinSection=\"EDIT\"] { background: rgb(1, 2, 3); color: rgb(200, 201, 202); }");
    w->mmFeatures->ensurePolished();
    EXPECT_EQ(w->mmFeatures->palette().color(QPalette::Base), QColor(1, 2, 3));
    EXPECT_EQ(w->mmFeatures->palette().color(QPalette::Text), QColor(200, 201, 202));
    qApp->setStyleSheet(QString());
    EXPECT_EQ(w->pbUpdate->geometry(), QRect(8, 231, 308, 16));
    EXPECT_EQ(w->bUpdate->geometry(), QRect(8, 253, 140, 25));
    EXPECT_EQ(w->bCancel->geometry(), QRect(176, 253, 140, 25));
    EXPECT_EQ(w->bUpdate->text(), "Обновить");
    EXPECT_EQ(w->bCancel->text(), "Отмена");

    // A second, newer offer while the window is open must reuse that window.
    ASSERT_TRUE(CheckForUpdate(Descriptor("1.2.4.115", { "x" })));
    EXPECT_EQ(fVersionUpdater, w) << "never a second window";

    QTest::mouseClick(w->bCancel, Qt::LeftButton);
    // The window is deleted via deleteLater, so deferred deletions are flushed before the pointer
    // is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fVersionUpdater, nullptr);
}

TEST_F(TfVersionUpdaterTest, OnlyANewerLastNumberWithChangesOpensTheWindow)
{
    const struct {
        QByteArray Xml;
        bool Opens;
        const char* What;
    } cases[] = {
        { Descriptor("1.2.4.113", { "a" }), false, "equal" },
        { Descriptor("1.3.0.5", { "a" }), false, "smaller last number" },
        { Descriptor("1.2.4.114", {}), false, "no feature" },
        { Descriptor("1.2.4.11x", { "a" }), false, "not a number" },
        { "", false, "empty" },
        { Descriptor("115", { "a", "b" }), true, "115 without points" },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(CheckForUpdate(c.Xml)) << c.What;
        EXPECT_EQ(fVersionUpdater != nullptr, c.Opens) << c.What;
        EXPECT_FALSE(QFileInfo::exists(ProgramFolder::File("upgrade.xml"))) << c.What;
    }
    ASSERT_TRUE(fVersionUpdater);
    EXPECT_EQ(fVersionUpdater->windowTitle(), "Обновление до версии 115");
}

TEST_F(TfVersionUpdaterTest, AGoodSetupIsStartedAndTheProgramEnds)
{
    PublishSetup("good", TestPki::Good);
    TfVersionUpdater* w = OpenWindow(Trust());
    QTest::mouseClick(w->bUpdate, Qt::LeftButton);
    // The update button is disabled as soon as the download starts.
    EXPECT_FALSE(w->bUpdate->isEnabled());
    ASSERT_TRUE(TestEnv::WaitFor([&] { return Ended > 0; }, 15000));
    EXPECT_EQ(Ended, 1);
    EXPECT_TRUE(TestEnv::WaitFor([&] { return ReadFile(Marker) == "good\n"; }, 5000));
    // The progress maximum follows the served size, which the padding puts above 50000 bytes.
    EXPECT_GT(w->pbUpdate->maximum(), 50000);
    EXPECT_EQ(w->pbUpdate->value(), w->pbUpdate->maximum());
    EXPECT_EQ(ReadFile(ProgramFolder::File("ovs.exe")), ReadFile(Content.filePath("ovs.exe")));
    // A good update shows no message box at all.
    EXPECT_TRUE(Told.isEmpty());
}

TEST_F(TfVersionUpdaterTest, EveryBadSetupIsRefusedDeletedAndReported)
{
    // NoPublisherSet keeps a good signature but passes a trust with an empty publisher name, which
    // must also be refused.
    enum Fault { Unsigned, Tampered, OtherPublisher, NoPublisherSet };
    for (Fault f : { Unsigned, Tampered, OtherPublisher, NoPublisherSet }) {
        // Removing the previous signature keeps the Unsigned case from finding one left by an
        // earlier iteration.
        QFile::remove(Content.filePath("ovs.exe.p7s"));
        Told.clear();
        PublishSetup("bad", f == Unsigned ? std::nullopt
                          : f == OtherPublisher ? std::optional(TestPki::OtherPublisher)
                                                : std::optional(TestPki::Good));
        // Appending one byte after signing makes the signature no longer match the setup.
        if (f == Tampered)
            DemoSite::WriteFile(Content.path(), "ovs.exe", ReadFile(Content.filePath("ovs.exe")) + "!");
        TfVersionUpdater* w = OpenWindow(f == NoPublisherSet ? TSetupTrust { {}, Pki->CaFile() } : Trust());
        QTest::mouseClick(w->bUpdate, Qt::LeftButton);
        EXPECT_TRUE(TestEnv::WaitFor([&] { return !Told.isEmpty(); }, 15000)) << f;
        EXPECT_EQ(Told, QStringList { "Не удалось проверить подпись обновления" }) << f;
        // A refused setup must be deleted from the program folder.
        EXPECT_FALSE(QFileInfo::exists(ProgramFolder::File("ovs.exe"))) << f;
        EXPECT_EQ(fVersionUpdater, w) << "the window stays open";
        EXPECT_FALSE(w->bUpdate->isEnabled());
        EXPECT_EQ(Ended, 0);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QTest::qWait(200);  // a wrongly started setup would have written the marker by now
    EXPECT_FALSE(QFileInfo::exists(Marker));
}

TEST_F(TfVersionUpdaterTest, ASetupThatCannotStartIsReportedAndTheProgramGoesOn)
{
    // Signed with the good key, so the signature check passes and only starting the setup fails.
    ASSERT_TRUE(DemoSite::WriteFile(Content.path(), "ovs.exe", "\x01\x02 not a program\n"));
    ASSERT_TRUE(Pki->Sign(Content.filePath("ovs.exe"), Content.filePath("ovs.exe.p7s"), TestPki::Good));
    TfVersionUpdater* w = OpenWindow(Trust());
    QTest::mouseClick(w->bUpdate, Qt::LeftButton);
    EXPECT_TRUE(TestEnv::WaitFor([&] { return !Told.isEmpty(); }, 15000));
    EXPECT_EQ(Told, QStringList { "Не удалось запустить установку" });
    EXPECT_EQ(Ended, 0);
}

TEST_F(TfVersionUpdaterTest, ClosingDuringTheDownloadStopsItAndWritesNoSetup)
{
    PublishSetup("good", TestPki::Good);
    // The site sends 2000 bytes every 20 ms, about 100 KB per second, so the 50000-byte setup is
    // still downloading when Cancel is clicked.
    ASSERT_TRUE(Site->SetFault("/ovs.exe", "drip=20,chunk=2000"));
    TfVersionUpdater* w = OpenWindow(Trust());
    QTest::mouseClick(w->bUpdate, Qt::LeftButton);
    ASSERT_TRUE(TestEnv::WaitFor([&] { return w->pbUpdate->value() > 4000; }, 10000)) << "progress moves";
    QTest::mouseClick(w->bCancel, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fVersionUpdater, nullptr);
    QTest::qWait(300);
    EXPECT_FALSE(QFileInfo::exists(ProgramFolder::File("ovs.exe")));
    // QDir::Hidden also lists dot-named files, so a hidden partial download would appear here.
    // Only the signature, fetched before the setup, may remain.
    const QStringList left = QDir(Program.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList { "ovs.exe.p7s" }) << "no partial setup is left";
    EXPECT_EQ(Ended, 0);
    EXPECT_FALSE(QFileInfo::exists(Marker));
}
}

TEST_F(TfVersionUpdaterTest, AtMostTwoHundredChangesAreListed)
{
    struct Case {
        int count;
        int lines;
        QString last;
    };
    // Up to 200 features are numbered one per line. Beyond that a single summary line counts the
    // rest: 10000 features give 200 numbered lines plus one line for the remaining 9800.
    const Case cases[] = {
        { 200, 200, "200) change 200" },
        { 201, 201, "… и ещё 1" },
        { 10000, 201, "… и ещё 9800" },
    };
    for (const Case& c : cases) {
        QStringList features;
        for (int i = 1; i <= c.count; ++i)
            features << QStringLiteral("change %1").arg(i);
        const QStringList lines = TfVersionUpdater::FeatureLines(features);
        EXPECT_EQ(lines.size(), c.lines) << c.count;
        // The 200th line is the last numbered one in every case.
        EXPECT_EQ(lines.value(199), "200) change 200") << c.count;
        EXPECT_EQ(lines.last(), c.last) << c.count;
    }
    QStringList many;
    for (int i = 1; i <= 10000; ++i)
        many << QStringLiteral("change %1").arg(i);
    // The window's memo must apply the same 200-line limit as FeatureLines.
    TfVersionUpdater::ShowOffer({ "1.2.4.114", Site->Url("/ovs.exe"), many }, Trust());
    EXPECT_EQ(Lines().size(), 201);
}

// A 100 MB setup is copied and checked while the window keeps repainting and says what it does.
TEST_F(TfVersionUpdaterTest, TheSetupIsCheckedOffTheUiThread)
{
    // Writes a signed setup of over 100 MiB straight into the program folder and calls
    // SetupDownloaded directly, so no download is involved.
    const QString setup = ProgramFolder::File("ovs.exe");
    {
        QFile f(setup);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray script = "#!/bin/sh\necho big > '" + QFile::encodeName(Marker) + "'\nexit 0\n";
        f.write(script);
        const QByteArray block(1 << 20, '#');
        for (int i = 0; i < 100; ++i)
            f.write(block);
    }
    ASSERT_TRUE(Pki->Sign(setup, setup + ".p7s", TestPki::Good));
    TfVersionUpdater* w = OpenWindow(Trust());
    StallProbe stall;
    QElapsedTimer took;
    took.start();
    w->SetupDownloaded(nullptr);
    // Checking is already set, with the checking text shown, when SetupDownloaded returns. This
    // means the check continues after the call.
    EXPECT_TRUE(w->Checking);
    EXPECT_EQ(w->pbUpdate->format(), "Проверка подписи…");
    ASSERT_TRUE(TestEnv::WaitFor([&] { return Ended > 0; }, 60000));
    // Done on the UI thread, the check would stop it for its whole length; on a busy machine
    // the worker's time grows and so may the UI thread's longest wait for the processor.
    EXPECT_LT(stall.LongestGapMs(), std::max(100.0, took.elapsed() / 4.0)) << took.elapsed() << " ms to check";
    EXPECT_FALSE(w->Checking);
    EXPECT_TRUE(TestEnv::WaitFor([&] { return ReadFile(Marker) == "big\n"; }, 5000));
}
