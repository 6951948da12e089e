// The ad block: ticker text, banner and the section buttons.
#include "TRealTimeMarquee.h"
#include "TShownPacer.h"
#include "TfMain.h"
#include "content/AdsDocument.h"
#include "content/KindOfImage.h"
#include "content/TLoader.h"
#include "content/WebAddress.h"
#include "content/XmlListReader.h"
#include "platform/ProgramFolder.h"

#include <QBuffer>
#include <QEvent>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QToolButton>
#include <functional>

namespace {
// A banner larger than this is not decoded at all.
constexpr int MaxBannerSide = 4096;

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

QByteArray FormatOf(ImageType kind)
{
    switch (kind) {
    case ImageType::Bmp: return "bmp";
    case ImageType::Gif:
    case ImageType::Gif89: return "gif";
    case ImageType::Png: return "png";
    case ImageType::Jpg: return "jpeg";
    case ImageType::NoImage: break;
    }
    return {};
}

// The size the picture declares is within bounds (checked before anything is decoded).
bool DeclaredSizeFits(const QByteArray& data, const QByteArray& format)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    return size.isValid() && !size.isEmpty() && size.width() <= MaxBannerSide && size.height() <= MaxBannerSide;
}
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
    const AdsForHour ads = ChooseAds(ReadAdsDocument(fileName), FSession->CurrentUTCHour());
    rtmAds->SetActive(false);
    rtmAds->SetItemText(ads.TickerText);
    if (ads.TickerOn)
        rtmAds->SetActive(true);
    if (!ads.HaveBanner)
        return;
    // The page changes together with its picture, when the picture has arrived and is shown.
    FBannerPage = ads.Banner.Url;
    // Only the newest banner is shown: an older download still running is given up.
    if (FBannerLoader)
        FBannerLoader->Stop();
    auto* loader = new TLoader(this);
    loader->URLFile = ads.Banner.Pic;
    loader->LocalFile = ProgramFolder::File(QStringLiteral("banner.pic"));
    loader->OnDownload = [this](TLoader* s) { BannerDownloaded(s); };
    FBannerLoader = loader;
    loader->start();
}

void TfMain::BannerDownloaded(TLoader* sender)
{
    if (sender != FBannerLoader)
        return;  // a later ApplyAds asked for another banner
    FBannerLoader = nullptr;
    const QByteArray data = ReadWholeFile(ProgramFolder::File(QStringLiteral("banner.pic")),
                                          DownloadLimits().MaxBodyBytes);
    // Too short for a signature, or not a picture (an error page): the previous banner stays.
    const ImageType kind = KindOfImage(data.left(ImageSignatureLength));
    if (data.size() < ImageSignatureLength || kind == ImageType::NoImage)
        return;
    const QByteArray format = FormatOf(kind);
    if (!DeclaredSizeFits(data, format))
        return;
    if (kind == ImageType::Gif || kind == ImageType::Gif89) {
        auto* movie = new QMovie(this);
        auto* buffer = new QBuffer(movie);
        buffer->setData(data);
        buffer->open(QIODevice::ReadOnly);
        movie->setDevice(buffer);
        movie->setFormat(format);
        if (!movie->isValid() || !movie->jumpToFrame(0) || movie->currentImage().isNull()) {
            delete movie;
            return;
        }
        imgBanner->setMovie(movie);
        movie->start();
        if (!TShownPacer::Seen(this))
            movie->setPaused(true);  // runs from the next show
        BannerPicURL = FBannerPage;
        delete FBannerMovie;
        FBannerMovie = movie;
        return;
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    const QImage image = reader.read();
    if (image.isNull())
        return;  // the decoder refused it: the previous banner stays
    imgBanner->setPixmap(QPixmap::fromImage(image));
    BannerPicURL = FBannerPage;
    delete FBannerMovie;
    FBannerMovie = nullptr;
}

void TfMain::OpenPage(const QString& url)
{
    const QUrl page(url);
    if (IsWebAddress(page))
        OpenInBrowser(page);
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
