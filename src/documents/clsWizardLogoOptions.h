#pragma once

// The wizard's logo options of a plugin.

#include <QString>

struct clsWizardLogoOptions
{
    // 0: neither option; 1: alert when the logo picture changes; 2: the picture never changes and
    // is stored in a local file named sLogoSaveFilename.
    int iLogoAdvancedOption = 0;
    QString sLogoSaveFilename;
};
