#include "audio/ffmpeg/HostResolver.h"

#include "audio/bass.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {
struct Lookup {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;  // guarded by lock
    bool found = false;     // guarded by lock
};

bool IsAddressLiteral(const std::string& host)
{
    unsigned char buf[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}
}

int ResolveHost(const std::string& host, const std::function<bool()>& interrupted)
{
    if (host.empty() || IsAddressLiteral(host))
        return 0;
    auto lookup = std::make_shared<Lookup>();
    // The one thread of the layer that is not joined: getaddrinfo cannot be interrupted, and a
    // resolver that never answers must not hold up a new open or the end of the program.
    std::thread([lookup, host] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* result = nullptr;
        const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &result);
        if (result)
            freeaddrinfo(result);
        std::lock_guard<std::mutex> lk(lookup->lock);
        lookup->finished = true;
        lookup->found = rc == 0;
        lookup->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lk(lookup->lock);
    while (!lookup->finished) {
        if (interrupted())
            return BASS_ERROR_TIMEOUT;
        lookup->done.wait_for(lk, std::chrono::milliseconds(10));
    }
    return lookup->found ? 0 : BASS_ERROR_FILEOPEN;
}
