#pragma once

// The user's settings as the main window and the update cycle use them: read a value, change one,
// hear when one changes. The program's settings store (Settings, in the shell) implements it; it
// keeps the table that gives each value its stored name, default and limits.

#include <QObject>

// Every value the settings store keeps, in the order of its table.
enum class Setting {
    HistoryEnabled,        // flag: alerts are recorded in the tray's history
    HistoryStyle,          // what a history entry does: 1 shows the popup again, else opens its URL
    HistorySize,           // how many history entries the tray keeps
    KestroStyle,           // the update style: 0 Animated, 1 Sticky, 2 Mixed
    Status,                // flag: the user is Here
    RememberPreviousValue, // flag: a run writes the values it saw into the plugin file
    IdleSeconds,           // the idle monitor's threshold; 0 or less switches it off
    ExpandedActive,        // flag: the "Active plugins" branch of the tree is expanded
    ExpandedNotActive,     // flag: the "Non-active plugins" branch is expanded
    WindowX,               // the main window's rectangle, in twips
    WindowY,
    WindowW,
    WindowH,
    MaxConnectionsPerHost, // connections the fetches of a cycle may hold open to one server
    MaxConnections,        // and in all
};

class UserSettings : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UserSettings)

public:
    using QObject::QObject;
    ~UserSettings() override = default;

    virtual qint32 Value(Setting key) const = 0;
    // Takes the value into the setting's range; says changed(key) when that gives a new value.
    virtual void SetValue(Setting key, qint32 lValue) = 0;
    // A flag is true only when its value is 1.
    virtual bool Flag(Setting key) const = 0;
    virtual void SetFlag(Setting key, bool bFlag) = 0;

    // Reads every value from the store (says loaded()); writes every value to it (says aboutToSave()
    // first).
    virtual void Load() = 0;
    virtual void Save() = 0;

    // The count of alerts shown so far.
    virtual qint32 AlertsDisplayed() = 0;

signals:
    // One value has a new value, set by SetValue.
    void changed(Setting key);
    // Every value has been read from the store afresh.
    void loaded();
    // A save is about to write the values: a part that keeps one of them itself hands it in now.
    void aboutToSave();
};
