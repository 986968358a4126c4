#pragma once

// Counts the alert popups shown, as the program's settings do.

#include "AlertTally.h"

namespace TestSupport {

class CountingTally final : public IAlertTally
{
public:
    void CountAlertShown() override { ++lCount; }
    qint32 lCount = 0;
};

} // namespace TestSupport
