#pragma once

// What an alert popup carries, whichever kind it is: the title, the rows, the extra text, the go
// URL, the time of the update and the logo. The animated popup and the sticky popup both derive
// from this class and add how they show themselves; the plugin run fills it without knowing which
// kind it fills.

#include "LogoPicture.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

struct PopupItem
{
    QString sLabel; // the item's name and ":", or empty
    QString sValue;
    qint16 iPosition = 0;
};

class PopupContent
{
public:
    virtual ~PopupContent() = default;

    qint16 iPluginID = 0;                    // the plugin that made the alert; 0 for none
    qint16 TimeMultiplier = 0;               // display time factor of an animated popup; 0 or less is 1
    bool DoNotCountAsDisplayedAlert = false; // showing it does not add to the count of alerts shown
    // What a click on an animated popup does instead of opening the go URL; empty: the go URL.
    // Copies do not carry it.
    std::function<void()> ClickAction;

    void SetTitle(const QString& title);
    QString GetTitle() const { return m_sTitle; }

    // Appends the row and keeps the rows in ascending order of position; rows that share a
    // position keep the order in which they came.
    void AddItem(const QString& name, const QString& value, qint16 pos);
    // Adds the rows (sLabel holding the name, as AddItem takes it) as AddItem would one after the
    // other, in one pass over the rows already there.
    void AddItems(QList<PopupItem> rows);
    qint16 numberOfItems() const;
    void RemoveAllItems();
    const QList<PopupItem>& Items() const { return m_items; }

    void SetExtraText(const QString& sText);
    QString GetExtraText() const { return m_sExtraText; }
    void SetGoURL(const QString& sURL);
    QString GetGoURL() const { return m_sGoURL; }
    void SetLastUpdate(const QString& sLU);
    QString GetLastUpdate() const { return m_sLastUpdate; }

    // Loads the logo from an address or a file (an address waits for its download; a popup deleted
    // meanwhile is not touched), keeps it in the images folder under sSaveFilename
    // when given, and gives its CRC-32 text when asked.
    QString SetLogo(const QString& sLoadFilename, const QString& sSaveFilename = {}, bool bReturnCRC32 = false);
    // The logo as loaded: its bytes, checked to be a picture; the window that shows it decodes them.
    const LogoPicture& Logo() const { return m_logo; }
    void SetLogoPicture(const LogoPicture& logo);

    // The time-remaining bar of an animated popup.
    void SetProgressBar(bool bShow);
    bool HasProgressBar() const { return m_bProgressBar; }

    virtual bool IsSticky() const = 0;
    // Shows the popup (animated: slides it in, or queues it when there is no room).
    virtual void animate() = 0;
    // Opens the go URL in the browser and closes the popup.
    virtual void goURL() = 0;

protected:
    // Told after every change of the content, so that a shown window can lay itself out again.
    virtual void ContentChanged() {}

private:
    QString m_sTitle;
    QList<PopupItem> m_items;
    QString m_sExtraText;
    QString m_sGoURL;
    QString m_sLastUpdate;
    LogoPicture m_logo;
    bool m_bProgressBar = false;
    // Tells SetLogo, after its wait, whether the popup is still there.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
