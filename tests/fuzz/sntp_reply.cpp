// An SNTP reply datagram against the request that was sent.
#include "Fuzz.h"

#include "content/SntpClient.h"

#include <QDateTime>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first 8 bytes choose the transmit time of the request; the rest is the reply.
    quint64 sent = 0;
    for (size_t i = 0; i < 8 && i < size; ++i)
        sent = sent << 8 | data[i];
    const QByteArray reply = size > 8 ? FuzzBytes(data + 8, size - 8) : QByteArray();
    QDateTime utc;
    const SntpClient::Result r = SntpClient::CheckReply(reply, sent, utc);
    FUZZ_CHECK(r != SntpClient::Result::Ok || utc.isValid());
    return 0;
}
