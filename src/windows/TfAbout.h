#pragma once
// The About window: the label's emblem, a link to the label's site, the program's version and a
// rights notice. A top-level window of its own with its own taskbar entry; at most one exists.
//
// Use (UI thread only): TfAbout::ShowAbout(siteUrl, siteText, outsidePage) from "О программе".
// It does nothing while a window is open. Closing destroys the window and empties `fAbout`.
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

class TfAbout : public QWidget
{
    Q_OBJECT
public:
    // `siteUrl` is opened by the link that shows `siteText`; `outsidePage` by Ctrl + left click
    // on the emblem. Addresses other than http/https are never opened.
    TfAbout(const QString& siteUrl, const QString& siteText, const QString& outsidePage);
    ~TfAbout() override;

    // Creates and shows the window unless one is open; returns the new one, or nullptr.
    static TfAbout* ShowAbout(const QString& siteUrl, const QString& siteText, const QString& outsidePage);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FormCreate();
    void ShowSiteText();
    void lbDeveloperClick();
    void lbDeveloperMouseEnter();
    void lbDeveloperMouseLeave();
    // The link's font style: underline alone, or no style at all.
    void SetLinkStyle(bool underline);
    void imgLogoMouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods);
    void bCloseClick();

    QString SiteUrl;
    QString SiteText;
    QString OutsidePage;
    QLabel* imgLogo = nullptr;
    QLabel* lbDeveloper = nullptr;
    QLabel* lbVersion = nullptr;
    QLabel* lbTnaks = nullptr;
    QPushButton* bClose = nullptr;
};

// The open About window, nullptr when there is none.
extern TfAbout* fAbout;
