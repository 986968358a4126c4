#pragma once

// What counts the alert popups shown to the user (the statistics of the welcome popup). The program's
// settings keep the count; a popup without a tally counts nowhere.

class IAlertTally
{
public:
    virtual ~IAlertTally() = default;
    virtual void CountAlertShown() = 0;
};
