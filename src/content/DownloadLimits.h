#pragma once
// Bounds of one download: how long to wait and how much to take.
//
// Every wait has an end: the connection within ConnectTimeoutMs, no gap between bytes longer than
// StallTimeoutMs, and the whole request within TotalTimeoutMs from the moment it was sent (a
// server that drips one byte a second is given up then). A long download (the setup program)
// replaces the total with a minimum average speed instead, so a slow but moving line still
// finishes while a crawl ends.

struct DownloadLimits {
    int ConnectTimeoutMs = 30000;  // to establish the connection (name lookup included)
    int StallTimeoutMs = 90000;    // no byte received for this long ends the transfer
    int TotalTimeoutMs = 60000;    // from the first byte sent to the end of the body; 0: none
    int MinBytesPerSecond = 0;     // > 0: slower than this on average over SpeedWindowSec fails
    int SpeedWindowSec = 60;       // the window of that average (seconds)
    int SizeQueryTimeoutMs = 15000;  // the whole HEAD request of the size query
    long long MaxBodyBytes = 8ll << 20;  // a longer body fails the download (bytes)
    int MaxRedirects = 5;          // http/https only, also across redirects
};
