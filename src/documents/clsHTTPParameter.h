#pragma once

// The wizard's record of one request parameter of a plugin.

#include <QString>

struct clsHTTPParameter
{
    int iParameterID = 0; // identity within the URL options window's list (1 to 32767 once given)
    int iType = 0;        // 0: GET (appended to the URL); 1: POST (sent in the request body)
    QString sName;
    QString sValue; // default value
    bool bAsk = false;
    QString sDescription;  // the question put to the user when bAsk is set
    QString sPreviewValue; // the value the wizard's next preview or test request sends
};
