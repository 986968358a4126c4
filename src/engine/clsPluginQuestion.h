#pragma once

#include <QString>

// One question of a plugin to its user.
struct clsPluginQuestion
{
    enum Type : qint16 {
        UserName = 0,
        Password = 1,
        GetParameter = 2,
        PostParameter = 3,
        URL = 4,
        ContainsWord = 5,
        ChangeMinimum = 6,
    };

    qint16 QuestionType = UserName;
    QString QuestionName;         // the parameter's name for GET and POST parameters
    QString Question;             // the text shown to the user
    QString Answer;               // the proposed answer
    bool IsPassword = false;      // typed masked
    int URLParameterSequence = 0; // 0-based number of the parameter element
    int DataItemSequence = 0;     // 0-based number of the data element
    int AlertItemSequence = 0;    // 0-based number of the alertContains or alertChange element in it
};
