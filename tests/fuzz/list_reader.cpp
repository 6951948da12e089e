// The list reader on both list documents (playlist.xml, radio.xml): any bytes give a list of
// equal columns or an AppError, never a crash, a hang or an unbounded allocation. Read as a newer
// version of an earlier list (the input itself, and the input with some letters and digits
// swapped, so that values differ a little), a document reads exactly as it does alone.
#include "Fuzz.h"

#include "content/TPlayList.h"
#include "content/TRadioPlayList.h"
#include "platform/AppError.h"

namespace {
QByteArray Swapped(QByteArray bytes)
{
    for (char& c : bytes)
        c = c == '1' ? '2' : c == '2' ? '1' : c == 'a' ? 'b' : c == 'b' ? 'a' : c;
    return bytes;
}

void ReadsAsAlone(const QByteArray& bytes, const TPlayList& previous)
{
    TPlayList alone;
    QString aloneError;
    try {
        alone.LoadXmlData(bytes);
    } catch (const AppError& e) {
        aloneError = e.Message();
    }
    TPlayList newer;
    QString newerError;
    try {
        newer.LoadXmlData(bytes, &previous);
    } catch (const AppError& e) {
        newerError = e.Message();
    }
    FUZZ_CHECK(aloneError == newerError);
    for (int c = 0; c < TPlayList::ColumnCount; ++c)
        FUZZ_CHECK(alone.Column(TPlayList::TTitle(c)) == newer.Column(TPlayList::TTitle(c)));
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    try {
        TPlayList list;
        list.LoadXmlData(bytes);
        FUZZ_CHECK(list.Count() <= int(size));
        ReadsAsAlone(bytes, list);
        ReadsAsAlone(Swapped(bytes), list);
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
