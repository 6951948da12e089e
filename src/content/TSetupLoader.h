#pragma once
// The setup program's download: a TLoader that drives a progress display and allows a larger
// body. Stop (inherited) aborts it, also from inside OnDownload.
#include "TLoader.h"

class ISetupProgress;

class TSetupLoader : public TLoader {
    Q_OBJECT
public:
    static constexpr long long DefaultMaxBytes = 256ll << 20;
    static constexpr int DefaultMinBytesPerSecond = 1024;  // on average over a minute

    explicit TSetupLoader(QObject* owner = nullptr);

    // The display to drive; UI thread. It must outlive the worker, or be set to nullptr first.
    void SetProgressDisplay(ISetupProgress* display) { FDisplay = display; }

protected:
    void Prepare() override;
    void Progress() override;

private:
    ISetupProgress* FDisplay = nullptr;  // read on the UI thread only
};
