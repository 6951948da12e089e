#pragma once
// What TSetupLoader drives: a progress display of the setup download (the update window's bar).
// Both calls come on the UI thread.

#include <QtGlobal>

class ISetupProgress {
public:
    virtual ~ISetupProgress() = default;
    // The expected total in bytes (headers included); only called with a value > 0.
    virtual void SetProgressMaximum(qint64 bytes) = 0;
    // Bytes read so far (headers included); may pass the maximum when the size was unknown.
    virtual void SetProgressPosition(qint64 bytes) = 0;
};
