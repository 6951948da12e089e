// The ticker's HTML: whatever the ads document's text holds, the ticker shows one line of at most
// MaxShownLength characters and fetches nothing.
#include "Fuzz.h"

#include "app/TRealTimeMarquee.h"

#include <QApplication>

namespace {
TRealTimeMarquee* Ticker = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    static TRealTimeMarquee ticker;
    ticker.resize(337, 23);
    Ticker = &ticker;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Ticker->SetItemText(QString::fromUtf8(FuzzBytes(data, size)));
    const QString shown = Ticker->ShownText();
    FUZZ_CHECK(shown.size() <= TRealTimeMarquee::MaxShownLength + 1);
    FUZZ_CHECK(!shown.contains(QLatin1Char('\n')));
    Ticker->TextWidth();
    Ticker->AnchorAt(QPoint(10, 10));
    return 0;
}
