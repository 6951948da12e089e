// The ad block: ticker text, banner and the section buttons.
#include "TRealTimeMarquee.h"
#include "TShownPacer.h"
#include "TfMain.h"
#include "content/AdsDocument.h"
#include "content/BannerPicture.h"
#include "content/TLoader.h"
#include "platform/ProgramFolder.h"
#include "windows/Browser.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <memory>

namespace {
// Runs `onClick` on a click: the left button released over the watched widget.
class ClickFilter : public QObject {
public:
    ClickFilter(QObject* parent, std::function<void()> onClick)
        : QObject(parent)
        , FOnClick(std::move(onClick))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* e = static_cast<QMouseEvent*>(event);
            const auto* w = qobject_cast<QWidget*>(watched);
            if (e->button() == Qt::LeftButton && w && w->rect().contains(e->position().toPoint()))
                FOnClick();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> FOnClick;
};

}

void TfMain::ConnectAds()
{
    rtmAds->SetItemText(QStringLiteral(" "));
    rtmAds->SetActive(true);
    connect(rtmAds, &TRealTimeMarquee::MouseEntered, this, &TfMain::rtmAdsMouseEnter);
    connect(rtmAds, &TRealTimeMarquee::MouseLeft, this, &TfMain::rtmAdsMouseLeave);
    imgBanner->installEventFilter(new ClickFilter(imgBanner, [this] { imgBannerClick(); }));
    for (int i = 0; i < 8; ++i)
        connect(sSpeedButtons[i], &QToolButton::clicked, this, [this, i] { sSpeedButtonClick(i + 1); });
}

void TfMain::ApplyAds(const QString& fileName)
{
    FAds = ReadAdsDocument(fileName);
    ShowAds();
}

void TfMain::ShowAds()
{
    ++FAdsShown;
    const AdsForHour ads = ChooseAds(FAds, FSession->CurrentUTCHour());
    rtmAds->SetActive(false);
    rtmAds->SetItemText(ads.TickerText);
    if (ads.TickerOn)
        rtmAds->SetActive(true);
    if (!ads.HaveBanner)
        return;
    // Only the newest banner is shown: an older download still running is given up, and one
    // that has already finished is dropped by its number.
    if (FBannerLoader)
        FBannerLoader->Stop();
    const quint64 generation = ++FBannerGeneration;
    auto picture = std::make_shared<BannerPicture>();
    auto* loader = new TLoader(this);
    loader->URLFile = ads.Banner.Pic;
    loader->LocalFile = ProgramFolder::File(QStringLiteral("banner.pic"));
    loader->Limits = FLimits;
    loader->Limits.MaxBodyBytes = std::max(FLimits.MaxBodyBytes, LargeBodyBytes);
    // Decoded on the worker, cut to what the banner's place shows; a picture that does not
    // decode leaves banner.pic and the banner shown as they are.
    const QSize place = imgBanner->size().isEmpty() ? QSize() : imgBanner->size();
    DecodeOnWorker(*loader, place, picture);
    // The page changes together with its picture, when the picture has arrived and is shown.
    loader->OnDownload = [this, generation, picture, page = ads.Banner.Url](TLoader*) {
        if (generation == FBannerGeneration)
            BannerDownloaded(*picture, page);
    };
    FBannerLoader = loader;
    loader->start();
}

void TfMain::BannerDownloaded(const BannerPicture& picture, const QString& page)
{
    FBannerLoader = nullptr;
    if (picture.Frames.isEmpty())
        return;
    QList<QPixmap> frames;
    for (const QImage& frame : picture.Frames)
        frames << QPixmap::fromImage(frame);
    FBannerFrames = std::move(frames);
    FBannerDelays = picture.DelaysMs;
    FBannerFrame = 0;
    imgBanner->setPixmap(FBannerFrames.first());
    BannerPicURL = page;
    if (!FBannerTimer) {
        FBannerTimer = new QTimer(this);
        FBannerTimer->setSingleShot(true);
        connect(FBannerTimer, &QTimer::timeout, this, &TfMain::NextBannerFrame);
    }
    FBannerTimer->stop();
    if (picture.Animated())
        RunBanner(TShownPacer::Seen(imgBanner));  // one that arrives unseen runs once it is seen
}

void TfMain::RunBanner(bool run)
{
    if (!FBannerTimer || FBannerFrames.size() < 2)
        return;
    if (!run)
        FBannerTimer->stop();
    else if (!FBannerTimer->isActive())
        FBannerTimer->start(FBannerDelays.value(FBannerFrame, 100));
}

void TfMain::NextBannerFrame()
{
    if (FBannerFrames.size() < 2)
        return;
    FBannerFrame = (FBannerFrame + 1) % int(FBannerFrames.size());
    imgBanner->setPixmap(FBannerFrames[FBannerFrame]);
    FBannerTimer->start(FBannerDelays.value(FBannerFrame, 100));
}

bool TfMain::BannerAnimating() const
{
    return FBannerTimer && FBannerTimer->isActive() && FBannerFrames.size() > 1;
}

void TfMain::OpenPage(const QString& url)
{
    OpenWebPage(url);
}

void TfMain::imgBannerClick()
{
    OpenPage(BannerPicURL);
}

void TfMain::rtmAdsMouseEnter()
{
    rtmAds->SetActive(false);
}

void TfMain::rtmAdsMouseLeave()
{
    if (!rtmAds->ItemText().isEmpty())
        rtmAds->SetActive(true);
}

void TfMain::sSpeedButtonClick(int number)
{
    if (number >= 1 && number <= 8)
        OpenPage(FSettings.Pages[number - 1]);
}
