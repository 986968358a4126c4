#include "PluginTree.h"

#include <QAction>
#include <QFont>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The tree's pictures are compiled into this library; a static library has to register them.
static void InitTreeIcons()
{
    static bool bDone = false;
    if (bDone)
        return;
    Q_INIT_RESOURCE(PluginTreeIcons);
    bDone = true;
}

namespace PluginTreeLayout {

bool IsMove(QPoint lastTwips, QPoint nowTwips)
{
    return std::abs(nowTwips.x() - lastTwips.x()) > kMoveThresholdTwips ||
           std::abs(nowTwips.y() - lastTwips.y()) > kMoveThresholdTwips;
}

int IndentPixels(int iTwipsPerPixel)
{
    return static_cast<int>(std::lround(double(kIndentTwips) / std::max(1, iTwipsPerPixel)));
}

QPoint ToTwips(QPoint pixels, int iTwipsPerPixel)
{
    return pixels * iTwipsPerPixel;
}

} // namespace PluginTreeLayout

namespace {

constexpr int kTwipsPerInch = 1440;
constexpr int kDefaultTwipsPerPixel = 15;

const QColor kBranchColour(0x00, 0x00, 0x80); // navy
const QColor kGreyColour(0x80, 0x80, 0x80);

const QString kLeaf = QStringLiteral("Leaf");
const QString kLeafPin = QStringLiteral("LeafPin");
const QString kLeafExpired = QStringLiteral("LeafExpired");
const QString kOpen = QStringLiteral("Open");
const QString kClosed = QStringLiteral("Closed");

// A node kept in alphabetical order of its text among its siblings. Siblings with the same text keep
// the order they were added in.
class PluginNode final : public QTreeWidgetItem
{
public:
    // The tree is kept apart from treeWidget(), which Qt clears before it deletes the children of a
    // node that goes.
    PluginNode(PluginTree* pTree, const QString& sText) : QTreeWidgetItem(QStringList(sText)), m_tree(pTree) {}
    // However a node goes, the tree's index of keys forgets it.
    ~PluginNode() override
    {
        if (m_tree)
            m_tree->ForgetNode(this);
    }
    Q_DISABLE_COPY_MOVE(PluginNode)

    bool operator<(const QTreeWidgetItem& other) const override
    {
        return QString::compare(text(0), other.text(0), Qt::CaseInsensitive) < 0;
    }

private:
    QPointer<PluginTree> m_tree;
};

// Twips per pixel of the screen the widget is on (15 at 96 dots per inch).
int TwipsPerPixel(const QWidget& widget)
{
    const QScreen* pScreen = widget.screen();
    const qreal dpi = pScreen ? pScreen->logicalDotsPerInch() : 0.0;
    if (dpi <= 0.0)
        return kDefaultTwipsPerPixel;
    return std::max(1, static_cast<int>(std::lround(kTwipsPerInch / dpi)));
}

// Bold or not, every other attribute taken from the tree's own font.
void SetNodeBold(QTreeWidgetItem* pNode, bool bBold)
{
    if (!bBold) {
        pNode->setData(0, Qt::FontRole, QVariant());
        return;
    }
    QFont font;
    font.setBold(true);
    pNode->setFont(0, font);
}

void SetNodeColour(QTreeWidgetItem* pNode, const QColor& colour)
{
    pNode->setData(0, Qt::ForegroundRole, colour.isValid() ? QVariant(colour) : QVariant());
}

} // namespace

const QString PluginTree::kActiveBranch = QStringLiteral("Active plugins");
const QString PluginTree::kNotActiveBranch = QStringLiteral("Non-active plugins");

PluginTree::PluginTree(const IActivePluginDirectory& plugins, QWidget* parent) : QTreeWidget(parent), m_plugins(plugins)
{
    InitTreeIcons();
    setObjectName(QStringLiteral("tvwPlugins"));
    setColumnCount(1);
    header()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    // A single click opens and closes a branch; a double click runs or activates a plugin.
    setExpandsOnDoubleClick(false);
    // Plugin titles are untrusted text: the plain delegate draws them as they are, never as markup.
    setItemDelegate(new QStyledItemDelegate(this));
    // The pointer is followed without a button held, and the right button reaches the mouse events
    // (the menus open on its release), on every platform.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setContextMenuPolicy(Qt::PreventContextMenu);
    viewport()->setContextMenuPolicy(Qt::PreventContextMenu);

    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* pNode) { OnExpandedChanged(pNode, true); });
    connect(this, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* pNode) { OnExpandedChanged(pNode, false); });
    BuildMenus();
}

PluginTree::~PluginTree()
{
    // The nodes go while the tree is still itself, so that they can leave its index.
    clear();
}

void PluginTree::ForgetNode(const QTreeWidgetItem* pNode)
{
    const QString sKey = NodeKey(pNode);
    if (m_nodes.value(sKey) == pNode)
        m_nodes.remove(sKey);
}

QIcon PluginTree::TreeIcon(const QString& sIconKey)
{
    InitTreeIcons();
    return QIcon(QStringLiteral(":/tree/%1.svg").arg(sIconKey));
}

void PluginTree::BuildMenus()
{
    auto addAction = [](QMenu* pMenu, const char* pName, const QString& sText) {
        QAction* pAction = pMenu->addAction(sText);
        pAction->setObjectName(QLatin1StringView(pName));
        return pAction;
    };

    m_mnuActive = new QMenu(QStringLiteral("Active"), this);
    m_mnuActive->setObjectName(QStringLiteral("mnuActive"));
    m_mnuActiveRunNow = addAction(m_mnuActive, "mnuActiveRunNow", QStringLiteral("&Run now"));
    QAction* pOpenURL = addAction(m_mnuActive, "mnuActiveOpenURL", QStringLiteral("&Open URL"));
    m_mnuActive->addSeparator();
    m_mnuActiveSticky = addAction(m_mnuActive, "mnuActiveSticky", QStringLiteral("Sticky"));
    m_mnuActiveSticky->setCheckable(true);
    m_mnuActive->addSeparator();
    QAction* pRenameCopy = addAction(m_mnuActive, "mnuActiveRenameCopy", QStringLiteral("&Rename copy"));
    QAction* pDeactivate = addAction(m_mnuActive, "mnuActiveDeactivate", QStringLiteral("&Deactivate"));
    QAction* pDuplicate = addAction(m_mnuActive, "mnuActiveDuplicate", QStringLiteral("D&uplicate"));
    QAction* pDelete = addAction(m_mnuActive, "mnuActiveDelete", QStringLiteral("De&lete"));
    m_mnuActive->addSeparator();
    m_mnuActiveProperties = addAction(m_mnuActive, "mnuActiveProperties", QStringLiteral("&Properties"));
    m_mnuActive->setDefaultAction(m_mnuActiveRunNow);

    const auto forActive = [this](QAction* pAction, TreeCommand command) {
        connect(pAction, &QAction::triggered, this, [this, command] { ChooseForActive(command); });
    };
    forActive(m_mnuActiveRunNow, TreeCommand::RunNow);
    forActive(pOpenURL, TreeCommand::OpenURL);
    forActive(m_mnuActiveSticky, TreeCommand::ToggleSticky);
    forActive(pRenameCopy, TreeCommand::RenameCopy);
    forActive(pDeactivate, TreeCommand::Deactivate);
    forActive(pDuplicate, TreeCommand::Duplicate);
    forActive(pDelete, TreeCommand::Delete);
    forActive(m_mnuActiveProperties, TreeCommand::Properties);

    m_mnuNotActive = new QMenu(QStringLiteral("Not active"), this);
    m_mnuNotActive->setObjectName(QStringLiteral("mnuNotActive"));
    QAction* pNotActiveOpenURL = addAction(m_mnuNotActive, "mnuNotActiveOpenURL", QStringLiteral("&Open URL"));
    m_mnuNotActive->addSeparator();
    m_mnuNotActiveActivate = addAction(m_mnuNotActive, "mnuNotActiveActivate", QStringLiteral("&Activate"));
    QAction* pNotActiveDelete = addAction(m_mnuNotActive, "mnuNotActiveDelete", QStringLiteral("De&lete"));
    m_mnuNotActive->setDefaultAction(m_mnuNotActiveActivate);

    const auto forNotActive = [this](QAction* pAction, TreeCommand command) {
        connect(pAction, &QAction::triggered, this, [this, command] { ChooseForNotActive(command); });
    };
    forNotActive(pNotActiveOpenURL, TreeCommand::OpenURL);
    forNotActive(m_mnuNotActiveActivate, TreeCommand::Activate);
    forNotActive(pNotActiveDelete, TreeCommand::Delete);
}

void PluginTree::InitialiseTree()
{
    setRootIsDecorated(true);
    setIndentation(PluginTreeLayout::IndentPixels(TwipsPerPixel(*this)));
    for (const QString& sKey : {kActiveBranch, kNotActiveBranch}) {
        if (Branch(sKey))
            continue;
        auto* pBranch = new PluginNode(this, sKey);
        pBranch->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        pBranch->setData(0, KeyRole, sKey);
        SetNodeColour(pBranch, kBranchColour);
        SetNodeBold(pBranch, true);
        SetNodeIcon(pBranch, kClosed);
        addTopLevelItem(pBranch);
        m_nodes.insert(sKey, pBranch);
        pBranch->setExpanded(true);
    }
}

void PluginTree::AddToTree(const QString& sKey, const QString& sTitle, bool bActive, bool bSticky, bool bExpired)
{
    QTreeWidgetItem* pParent = Branch(bActive ? kActiveBranch : kNotActiveBranch);
    if (!pParent)
        return;
    // A key names one plugin file or one loaded plugin: added again (a file saved anew over one that
    // is listed), its node is replaced rather than listed twice.
    RemoveNode(sKey);
    auto* pNode = new PluginNode(this, sTitle);
    pNode->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    pNode->setData(0, KeyRole, sKey);
    SetNodeIcon(pNode, bExpired ? kLeafExpired : bSticky ? kLeafPin : kLeaf);
    if (!bActive)
        SetNodeColour(pNode, kGreyColour);

    // After the last sibling that does not sort after it: same titles stay in the order added.
    int iLow = 0;
    int iHigh = pParent->childCount();
    while (iLow < iHigh) {
        const int iMiddle = iLow + (iHigh - iLow) / 2;
        if (*pNode < *pParent->child(iMiddle))
            iHigh = iMiddle;
        else
            iLow = iMiddle + 1;
    }
    pParent->insertChild(iLow, pNode);
    m_nodes.insert(sKey, pNode);
    // A leaf is not marked expanded: it has nothing to show, and the view would keep a persistent
    // index for each, which makes every later insertion cost as much as the whole branch.
}

void PluginTree::RemoveNode(const QString& sKey)
{
    // The two branches stay: every plugin node hangs on them.
    if (sKey == kActiveBranch || sKey == kNotActiveBranch)
        return;
    delete FindNode(sKey); // the node leaves the index as it goes
}

void PluginTree::SetNodesExpired(const QString& sKey)
{
    if (QTreeWidgetItem* pNode = FindNode(sKey))
        SetNodeIcon(pNode, kLeafExpired);
}

QList<qint16> PluginTree::ActiveNodePluginIDs() const
{
    QList<qint16> ids;
    if (QTreeWidgetItem* pBranch = Branch(kActiveBranch)) {
        for (int i = 0; i < pBranch->childCount(); ++i)
            ids.append(GetNodePluginID(pBranch->child(i)));
    }
    return ids;
}

void PluginTree::SetActiveNodeGrey(qint16 iPluginID)
{
    if (QTreeWidgetItem* pNode = ActiveNode(iPluginID))
        SetNodeColour(pNode, kGreyColour);
}

void PluginTree::SetActiveNodeBold(qint16 iPluginID, bool bBold)
{
    if (QTreeWidgetItem* pNode = ActiveNode(iPluginID))
        SetNodeBold(pNode, bBold);
}

void PluginTree::SetActiveNodeIcon(qint16 iPluginID, bool bPinned)
{
    if (QTreeWidgetItem* pNode = ActiveNode(iPluginID))
        SetNodeIcon(pNode, bPinned ? kLeafPin : kLeaf);
}

void PluginTree::UpdateActiveBranchTitles()
{
    QTreeWidgetItem* pBranch = Branch(kActiveBranch);
    if (!pBranch)
        return;
    for (int i = 0; i < pBranch->childCount(); ++i) {
        if (const std::optional<QString> sTitle = m_plugins.ActiveTitle(GetNodePluginID(pBranch->child(i))))
            pBranch->child(i)->setText(0, *sTitle);
    }
    pBranch->sortChildren(0, Qt::AscendingOrder);
}

bool PluginTree::IsNodeExpanded(const QString& sKey) const
{
    const QTreeWidgetItem* pNode = FindNode(sKey);
    return pNode && pNode->isExpanded();
}

void PluginTree::SetNodeExpanded(const QString& sKey, bool bExpanded)
{
    if (QTreeWidgetItem* pNode = FindNode(sKey))
        pNode->setExpanded(bExpanded);
}

QTreeWidgetItem* PluginTree::FindNode(const QString& sKey) const
{
    return m_nodes.value(sKey, nullptr);
}

QString PluginTree::NodeKey(const QTreeWidgetItem* pNode)
{
    return pNode ? pNode->data(0, KeyRole).toString() : QString();
}

QString PluginTree::NodeIconKey(const QTreeWidgetItem* pNode)
{
    return pNode ? pNode->data(0, IconKeyRole).toString() : QString();
}

qint16 PluginTree::GetNodePluginID(const QString& sKey)
{
    return TreeKeys::PluginID(sKey);
}

qint16 PluginTree::GetNodePluginID(const QTreeWidgetItem* pNode)
{
    return GetNodePluginID(NodeKey(pNode));
}

bool PluginTree::IsActiveNode(const QTreeWidgetItem* pNode) const
{
    if (!pNode || !pNode->parent())
        return false;
    const QTreeWidgetItem* pTop = pNode;
    while (pTop->parent())
        pTop = pTop->parent();
    return NodeKey(pTop) == kActiveBranch;
}

bool PluginTree::IsBranchNode(const QTreeWidgetItem* pNode)
{
    return pNode && !pNode->parent() && (NodeKey(pNode) == kActiveBranch || NodeKey(pNode) == kNotActiveBranch);
}

QTreeWidgetItem* PluginTree::Branch(const QString& sKey) const
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (NodeKey(topLevelItem(i)) == sKey)
            return topLevelItem(i);
    }
    return nullptr;
}

QTreeWidgetItem* PluginTree::ActiveNode(qint16 iPluginID) const
{
    QTreeWidgetItem* pNode = iPluginID > 0 ? FindNode(TreeKeys::ActiveKey(iPluginID)) : nullptr;
    return IsActiveNode(pNode) ? pNode : nullptr;
}

void PluginTree::SetNodeIcon(QTreeWidgetItem* pNode, const QString& sIconKey)
{
    // One picture per key, shared by the nodes (and drawn once per size).
    auto it = imgList.constFind(sIconKey);
    if (it == imgList.constEnd())
        it = imgList.insert(sIconKey, TreeIcon(sIconKey));
    pNode->setData(0, IconKeyRole, sIconKey);
    pNode->setIcon(0, *it);
}

void PluginTree::OnExpandedChanged(QTreeWidgetItem* pNode, bool bExpanded)
{
    if (IsBranchNode(pNode))
        SetNodeIcon(pNode, bExpanded ? kOpen : kClosed);
}

// Pointer and clicks

void PluginTree::NodeClick(QTreeWidgetItem* pNode, bool bToggle)
{
    if (!pNode)
        return;
    m_bMovedSinceClick = false;
    if (bToggle && IsBranchNode(pNode))
        pNode->setExpanded(!pNode->isExpanded());
    oClickedNode = QPersistentModelIndex(indexFromItem(pNode));
}

void PluginTree::PointerMove(QPoint pixels)
{
    const QPoint nowTwips = PluginTreeLayout::ToTwips(pixels, TwipsPerPixel(*this));
    if (!PluginTreeLayout::IsMove(m_lastTwips, nowTwips))
        return;
    m_bMovedSinceClick = true;
    m_lastTwips = nowTwips;
}

QTreeWidgetItem* PluginTree::ClickedNode() const
{
    return oClickedNode.isValid() ? itemFromIndex(oClickedNode) : nullptr;
}

QTreeWidgetItem* PluginTree::ActionNode() const
{
    if (m_bMovedSinceClick)
        return nullptr;
    QTreeWidgetItem* pNode = ClickedNode();
    return pNode && !IsBranchNode(pNode) ? pNode : nullptr;
}

void PluginTree::NodeDoubleClick()
{
    QTreeWidgetItem* pNode = ActionNode();
    if (!pNode)
        return;
    const QString sKey = NodeKey(pNode);
    const bool bActive = IsActiveNode(pNode);
    // Forgotten first: running the plugin waits, and a click meanwhile is remembered anew.
    oClickedNode = QPersistentModelIndex();
    emit commandChosen(bActive ? TreeCommand::RunNow : TreeCommand::Activate, sKey);
}

void PluginTree::RightButtonRelease(QPoint globalPos)
{
    QTreeWidgetItem* pNode = ActionNode();
    if (!pNode)
        return;
    if (IsActiveNode(pNode))
        ShowActiveMenu(globalPos);
    else
        ShowNotActiveMenu(globalPos);
}

bool PluginTree::PrepareActiveMenu(qint16 iPluginID)
{
    const std::optional<ActiveMenuEntries> entries = m_plugins.ActiveMenu(iPluginID);
    if (!entries)
        return false;
    m_mnuActiveSticky->setEnabled(entries->bStickyEnabled);
    m_mnuActiveSticky->setChecked(entries->bStickyChecked);
    m_mnuActiveProperties->setEnabled(entries->bPropertiesEnabled);
    return true;
}

void PluginTree::ShowActiveMenu(QPoint globalPos)
{
    const QString sKey = NodeKey(ClickedNode());
    // A node whose plugin has gone (its deactivation failed) has nothing to offer.
    if (!PrepareActiveMenu(GetNodePluginID(sKey))) {
        oClickedNode = QPersistentModelIndex();
        return;
    }
    ExecMenu(m_mnuActive, sKey, globalPos);
}

void PluginTree::ShowNotActiveMenu(QPoint globalPos)
{
    ExecMenu(m_mnuNotActive, NodeKey(ClickedNode()), globalPos);
}

void PluginTree::ExecMenu(QMenu* pMenu, const QString& sKey, QPoint globalPos)
{
    // The menu acts on the key; the node is forgotten now, so a click during a command's wait is
    // remembered anew.
    oClickedNode = QPersistentModelIndex();
    m_sMenuKey = sKey;
    const QPointer<PluginTree> self(this);
    pMenu->exec(globalPos);
    if (!self)
        return;
    m_sMenuKey.clear();
}

qint16 PluginTree::MenuPluginID() const
{
    if (!m_sMenuKey.startsWith(QLatin1Char('_')))
        return 0;
    const qint16 iPluginID = GetNodePluginID(m_sMenuKey);
    return m_plugins.ActiveMenu(iPluginID) ? iPluginID : qint16(0);
}

QString PluginTree::MenuNotActiveKey() const
{
    const QTreeWidgetItem* pBranch = Branch(kNotActiveBranch);
    if (m_sMenuKey.isEmpty() || !pBranch)
        return {};
    for (int i = 0; i < pBranch->childCount(); ++i) {
        if (NodeKey(pBranch->child(i)) == m_sMenuKey)
            return m_sMenuKey;
    }
    return {};
}

// The commands. The menu was a wait: each finds its plugin or node again and does nothing when it
// has gone.

void PluginTree::ChooseForActive(TreeCommand command)
{
    const qint16 iPluginID = MenuPluginID();
    if (!iPluginID)
        return;
    const QPointer<PluginTree> self(this);
    emit commandChosen(command, TreeKeys::ActiveKey(iPluginID));
    // The sticky mark shows the flag as it now is (a save that failed left it as it was).
    if (self && command == TreeCommand::ToggleSticky)
        PrepareActiveMenu(iPluginID);
}

void PluginTree::ChooseForNotActive(TreeCommand command)
{
    const QString sKey = MenuNotActiveKey();
    if (!sKey.isEmpty())
        emit commandChosen(command, sKey);
}

// Mouse events

void PluginTree::mousePressEvent(QMouseEvent* pEvent)
{
    // A click counts on a node's icon or text, not in the indentation left of it (where a branch's
    // expand mark is, which the tree handles itself).
    const QPoint pos = pEvent->position().toPoint();
    QTreeWidgetItem* pNode = itemAt(pos);
    if (pNode && pos.x() < visualItemRect(pNode).left())
        pNode = nullptr;
    const QPointer<PluginTree> self(this);
    QTreeWidget::mousePressEvent(pEvent);
    if (!self || !pNode)
        return;
    if (pEvent->button() == Qt::LeftButton || pEvent->button() == Qt::RightButton)
        NodeClick(pNode, pEvent->button() == Qt::LeftButton);
}

void PluginTree::mouseMoveEvent(QMouseEvent* pEvent)
{
    PointerMove(pEvent->position().toPoint());
    QTreeWidget::mouseMoveEvent(pEvent);
}

void PluginTree::mouseReleaseEvent(QMouseEvent* pEvent)
{
    const QPointer<PluginTree> self(this);
    QTreeWidget::mouseReleaseEvent(pEvent);
    if (self && pEvent->button() == Qt::RightButton)
        RightButtonRelease(pEvent->globalPosition().toPoint());
}

void PluginTree::mouseDoubleClickEvent(QMouseEvent* pEvent)
{
    const QPoint pos = pEvent->position().toPoint();
    QTreeWidgetItem* pNode = itemAt(pos);
    if (pEvent->button() != Qt::LeftButton || !pNode || pos.x() < visualItemRect(pNode).left()) {
        QTreeWidget::mouseDoubleClickEvent(pEvent);
        return;
    }
    NodeDoubleClick();
}
