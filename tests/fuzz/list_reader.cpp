// The list reader on both list documents (playlist.xml, radio.xml): any bytes give a list of
// equal columns or an AppError, never a crash, a hang or an unbounded allocation.
#include "Fuzz.h"

#include "content/TPlayList.h"
#include "content/TRadioPlayList.h"
#include "platform/AppError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    try {
        TPlayList list;
        list.LoadXmlData(bytes);
        FUZZ_CHECK(list.Count() <= int(size));
    } catch (const AppError&) {
    }
    try {
        TRadioPlayList radio;
        radio.LoadXmlData(bytes);
        FUZZ_CHECK(radio.Count() <= int(size));
    } catch (const AppError&) {
    }
    return 0;
}
