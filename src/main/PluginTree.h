#pragma once

// tvwPlugins, the main window's view of the plugin library: two branches, "Active plugins" and
// "Non-active plugins", with one node per plugin file. An active plugin's node is keyed "_" and its
// identifier, a not-active plugin's node by its file path. The update cycle greys, bolds and re-icons
// the active nodes (IPluginTree); the library adds and removes nodes (ILibraryTree).
//
// A single click on a node opens or closes it and remembers it; a double click runs the remembered
// active plugin or offers to activate the not-active one; releasing the right button opens the node's
// context menu, mnuActive or mnuNotActive. Once the pointer has moved after the click, neither does
// anything until the next click. A menu is a wait: its command finds its plugin or node again
// afterwards and does nothing when it has gone meanwhile.
//
// The tree only shows: what the user chose goes out as commandChosen, with the node's key.

#include "CycleInterfaces.h"
#include "LibraryInterfaces.h"
#include "TreeCommands.h"

#include <QHash>
#include <QIcon>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QString>
#include <QTreeWidget>

class QAction;
class QMenu;

// The tree's measures, in twips (1/1440 inch), as plain functions.
namespace PluginTreeLayout {

// How far each level is indented.
inline constexpr int kIndentTwips = 400;
// How far the pointer must go, horizontally or vertically, to count as moved since the last click.
inline constexpr int kMoveThresholdTwips = 10;

// The pointer went more than kMoveThresholdTwips from the last position taken, along either axis.
bool IsMove(QPoint lastTwips, QPoint nowTwips);
// The indentation in whole pixels at the given twips per pixel (26.67 -> 27 at 15).
int IndentPixels(int iTwipsPerPixel);
// A position in pixels as whole twips.
QPoint ToTwips(QPoint pixels, int iTwipsPerPixel);

} // namespace PluginTreeLayout

class PluginTree final : public QTreeWidget, public IPluginTree, public ILibraryTree
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PluginTree)

public:
    // The two branches' keys, which are also their texts.
    static const QString kActiveBranch;
    static const QString kNotActiveBranch;
    // The data roles of column 0 that hold a node's key and the key of its icon in imgList.
    static constexpr int KeyRole = Qt::UserRole;
    static constexpr int IconKeyRole = Qt::UserRole + 1;

    explicit PluginTree(const IActivePluginDirectory& plugins, QWidget* parent = nullptr);
    ~PluginTree() override;
    // Called by each node as it is deleted.
    void ForgetNode(const QTreeWidgetItem* pNode);

    // Start-up, once: the two branches, "Active plugins" before "Non-active plugins".
    void InitialiseTree();

    // ILibraryTree. A key already in the tree has its node replaced: one node per file or plugin.
    void AddToTree(const QString& sKey, const QString& sTitle, bool bActive, bool bSticky, bool bExpired) override;
    void RemoveNode(const QString& sKey) override;
    void SetNodesExpired(const QString& sKey) override;

    // IPluginTree
    QList<qint16> ActiveNodePluginIDs() const override;
    void SetActiveNodeGrey(qint16 iPluginID) override;
    void SetActiveNodeBold(qint16 iPluginID, bool bBold) override;
    void SetActiveNodeIcon(qint16 iPluginID, bool bPinned) override;
    void UpdateActiveBranchTitles() override;

    // Whether the node with this key is expanded; false when no node has it.
    bool IsNodeExpanded(const QString& sKey) const;
    // Expands or collapses the node with this key; nothing when no node has it.
    void SetNodeExpanded(const QString& sKey, bool bExpanded);

    // The node with exactly this key; nullptr when there is none.
    QTreeWidgetItem* FindNode(const QString& sKey) const;
    static QString NodeKey(const QTreeWidgetItem* pNode);
    // The key of the node's icon in imgList ("Leaf", "Open", ...).
    static QString NodeIconKey(const QTreeWidgetItem* pNode);
    // The identifier in an active node's key (the number after its first character); 0 otherwise.
    static qint16 GetNodePluginID(const QString& sKey);
    static qint16 GetNodePluginID(const QTreeWidgetItem* pNode);
    // A plugin node under "Active plugins" (the branch itself is not one).
    bool IsActiveNode(const QTreeWidgetItem* pNode) const;
    // One of the two branches.
    static bool IsBranchNode(const QTreeWidgetItem* pNode);

    // imgList: "Open", "Closed", "Leaf", "LeafPin", "LeafExpired".
    static QIcon TreeIcon(const QString& sIconKey);

    // The context menus, for the main window's menu bar too (hidden entries "Active" and "Not active").
    QMenu* mnuActive() const { return m_mnuActive; }
    QMenu* mnuNotActive() const { return m_mnuNotActive; }

    // The pointer and clicks, as the mouse events of the tree call them; tests call them directly.
    // A click on a node (either button); the left button also opens or closes it.
    void NodeClick(QTreeWidgetItem* pNode, bool bToggle = true);
    // The pointer is at this position of the viewport, in pixels.
    void PointerMove(QPoint pixels);
    void NodeDoubleClick();
    // The right button was released; the menu opens at globalPos.
    void RightButtonRelease(QPoint globalPos);

    // The node of the latest click, while remembered and still in the tree; else nullptr.
    QTreeWidgetItem* ClickedNode() const;
    bool MovedSinceClick() const { return m_bMovedSinceClick; }

    // Sets the entries of mnuActive for the active plugin: "Sticky" by the update style and the
    // plugin's flag, "&Properties" by whether it has questions. False when the plugin is not active.
    bool PrepareActiveMenu(qint16 iPluginID);
    // Shows the menu for the remembered node at globalPos and runs the chosen command.
    void ShowActiveMenu(QPoint globalPos);
    void ShowNotActiveMenu(QPoint globalPos);

signals:
    // The user chose the command on the node with this key. The receiver may wait (a message, a
    // dialog); the tree may be gone when it returns.
    void commandChosen(TreeCommand command, const QString& sKey);

protected:
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;

private:
    void BuildMenus();
    QTreeWidgetItem* Branch(const QString& sKey) const;
    // The node of the active plugin, or nullptr.
    QTreeWidgetItem* ActiveNode(qint16 iPluginID) const;
    void SetNodeIcon(QTreeWidgetItem* pNode, const QString& sIconKey);
    void OnExpandedChanged(QTreeWidgetItem* pNode, bool bExpanded);
    // The plugin node of the latest click that a double click or a right-button release acts on:
    // nullptr when the pointer has moved since, no node is remembered, or it is a branch.
    QTreeWidgetItem* ActionNode() const;
    void ExecMenu(QMenu* pMenu, const QString& sKey, QPoint globalPos);

    // A menu's command, for the key of the node the menu was opened on while it is still there.
    void ChooseForActive(TreeCommand command);
    void ChooseForNotActive(TreeCommand command);
    // The identifier of the menu's plugin while it is still active; 0 when it has gone.
    qint16 MenuPluginID() const;
    // The menu's not-active key while a node still has it; empty when it has gone.
    QString MenuNotActiveKey() const;

    const IActivePluginDirectory& m_plugins;

    // The node of each key; a node forgets itself here as it is deleted. (A persistent index per node
    // would make every insertion cost as much as the whole branch.)
    QHash<QString, QTreeWidgetItem*> m_nodes;
    QPersistentModelIndex oClickedNode;
    bool m_bMovedSinceClick = false;
    QPoint m_lastTwips; // the last pointer position taken

    QString m_sMenuKey; // the key of the node the open menu acts on

    QHash<QString, QIcon> imgList; // the icons by key, loaded as first used

    QMenu* m_mnuActive = nullptr;
    QAction* m_mnuActiveRunNow = nullptr;
    QAction* m_mnuActiveSticky = nullptr;
    QAction* m_mnuActiveProperties = nullptr;
    QMenu* m_mnuNotActive = nullptr;
    QAction* m_mnuNotActiveActivate = nullptr;
};
