// The ads document and the choice of the hour's ticker text and banner.
#include "Fuzz.h"

#include "content/AdsDocument.h"
#include "platform/AppError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const AdsDocument doc = ParseAdsDocument(FuzzBytes(data, size));
        for (int hour : {-1, 0, 5, 23, 24})
            ChooseAds(doc, hour);
    } catch (const AppError&) {
    }
    return 0;
}
