#pragma once
// Bounds of one download: how long to wait and how much to take.

struct DownloadLimits {
    int ConnectTimeoutMs = 30000;  // to establish the connection (name lookup included)
    int StallTimeoutMs = 90000;    // no byte received for this long ends the transfer
    long long MaxBodyBytes = 8ll << 20;  // a longer body fails the download (bytes)
    int MaxRedirects = 5;          // http/https only, also across redirects
};
