// An ICY metadata block as the stream sends it: decoded as UTF-8 or Windows-1251, then the
// StreamTitle value taken out of it.
#include "Fuzz.h"

#include "audio/TBassSimple.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    for (bool unicode : {true, false}) {
        const QString text = DecodeMetaText(bytes, unicode);
        bool found = false;
        const QString title = ParseStreamTitle(text, &found);
        FUZZ_CHECK(title.size() <= text.size());
        FUZZ_CHECK(found || title.isEmpty());
    }
    return 0;
}
