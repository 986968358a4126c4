// The choices of the activate dialog for many files: how rows start, what the "for all" choices and
// a row's own choices change, and what "&Activate now" carries out.

#include "ActivateChoices.h"

#include "TestSupport.h"

#include <QtTest>

namespace {

// Turns a brace list of UTF-8 literals into a QStringList for the data rows.
QStringList list(std::initializer_list<const char*> items)
{
    QStringList result;
    for (const char* pItem : items)
        result.append(QString::fromUtf8(pItem));
    return result;
}

// Builds an import request whose title and URL are made from the file name, so rowsShowTheirFiles
// can tell which row shows which request. It is not a duplicate unless bDuplicate says so.
ActivateDialogRequest request(const char* pFile, bool bSticky, bool bDuplicate = false)
{
    ActivateDialogRequest result;
    result.sFilename = QString::fromUtf8(pFile);
    result.bImport = true;
    result.bDuplicate = bDuplicate;
    result.bSticky = bSticky;
    result.sTitle = QStringLiteral("Title of ") + result.sFilename;
    result.sURL = QStringLiteral("http://127.0.0.1:9/") + result.sFilename;
    return result;
}

// One line an activation: file, "sticky", "copy", copy name.
QStringList lines(const QList<ActivateChoice>& activations)
{
    QStringList result;
    for (const ActivateChoice& choice : activations) {
        // Empty fields still take their slot between the bars. For example, a copy of b.kst named
        // Mine that is not sticky reads "b.kst||copy|Mine".
        result.append(QStringList{choice.sFilename, choice.bStickyUpdates ? QStringLiteral("sticky") : QString(),
                                  choice.bCreateAsCopy ? QStringLiteral("copy") : QString(), choice.sCopyName}
                          .join(QLatin1Char('|')));
    }
    return result;
}

} // namespace

class tst_ActivateChoices : public QObject
{
    Q_OBJECT

private slots:
    void choices_data();
    void choices();
    void rowsShowTheirFiles();
};

void tst_ActivateChoices::choices_data()
{
    // Three files: a.kst (sticky), b.kst, d.kst (a duplicate: always a copy); each step is one change.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("activations");
    QTest::addColumn<QStringList>("forAll"); // sticky, copy, activate: "on", "off" or "some"

    // The rows start as their requests were. a.kst is sticky because its first request, which is
    // sticky, is the one kept. Every copy name starts as "Copy 1". Sticky and copy read "some"
    // because the rows differ, and activate reads "on".
    QTest::newRow("as they start") << QStringList{}
                                   << list({"a.kst|sticky||Copy 1", "b.kst|||Copy 1", "d.kst||copy|Copy 1"})
                                   << list({"some", "some", "on"});
    // Sticky for all also reaches the duplicate d.kst, and the sticky box reads "on".
    QTest::newRow("sticky for all") << list({"sticky all on"})
                                    << list(
                                           {"a.kst|sticky||Copy 1", "b.kst|sticky||Copy 1", "d.kst|sticky|copy|Copy 1"})
                                    << list({"on", "some", "on"});
    QTest::newRow("no sticky for all") << list({"sticky all off"})
                                       << list({"a.kst|||Copy 1", "b.kst|||Copy 1", "d.kst||copy|Copy 1"})
                                       << list({"off", "some", "on"});
    // The name is set for all rows first; copy for all then makes a.kst and b.kst copies as well,
    // and all three carry the name Evening.
    QTest::newRow("copies for all with a name")
        << list({"name all Evening", "copy all on"})
        << list({"a.kst|sticky|copy|Evening", "b.kst||copy|Evening", "d.kst||copy|Evening"})
        << list({"some", "on", "on"});
    // Turning copies off for all leaves d.kst a copy, so the copy box goes back to "some".
    QTest::newRow("no copies for all keeps the duplicate a copy")
        << list({"copy all on", "copy all off"})
        << list({"a.kst|sticky||Copy 1", "b.kst|||Copy 1", "d.kst||copy|Copy 1"}) << list({"some", "some", "on"});
    // Row 1 is b.kst and row 2 is d.kst. "row 2 copy off" is refused, so d.kst stays a copy. b.kst
    // loses the sticky it got from sticky for all and becomes a copy named Mine.
    QTest::newRow("a row's own choices")
        << list({"sticky all on", "row 1 sticky off", "row 1 copy on", "row 1 name Mine", "row 2 copy off"})
        << list({"a.kst|sticky||Copy 1", "b.kst||copy|Mine", "d.kst|sticky|copy|Copy 1"})
        << list({"some", "some", "on"});
    // A row that is not activated drops out of the activations, and the activate box reads "some".
    QTest::newRow("a row left out") << list({"row 0 activate off"}) << list({"b.kst|||Copy 1", "d.kst||copy|Copy 1"})
                                    << list({"some", "some", "some"});
    // With no row activated there are no activations. Sticky and copy still read "some" because
    // the rows keep their own settings.
    QTest::newRow("all left out") << list({"activate all off"}) << QStringList{} << list({"some", "some", "off"});
    // A name set for all replaces a name given earlier to a single row.
    QTest::newRow("a name for all after a row's own")
        << list({"row 0 name Mine", "name all Late"})
        << list({"a.kst|sticky||Late", "b.kst|||Late", "d.kst||copy|Late"}) << list({"some", "some", "on"});
}

void tst_ActivateChoices::choices()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, activations);
    QFETCH(QStringList, forAll);
    // A file given twice is one row.
    ActivateChoices choices(
        {request("a.kst", true), request("b.kst", false), request("a.kst", false), request("d.kst", false, true)});
    QCOMPARE(choices.rowCount(), 3);

    for (const QString& sStep : std::as_const(steps)) {
        // A step is either "row <n> <what> <value>" or "<what> all <value>". For example, "row 1
        // name Mine" gives the row 1, the change "name" and the value "Mine"; "sticky all on"
        // gives the change "sticky" and the value "on".
        const QStringList words = sStep.split(QLatin1Char(' '));
        const QString sWhat = words.at(0) == QStringLiteral("row") ? words.at(2) : words.at(0);
        const QString sValue = words.last();
        const bool bOn = sValue == QStringLiteral("on");
        if (words.at(0) == QStringLiteral("row")) {
            const int iRow = words.at(1).toInt();
            // Any change word other than sticky, copy or activate is taken to mean the copy-name
            // column.
            const int iColumn = sWhat == QStringLiteral("sticky")     ? ActivateChoices::ColSticky
                                : sWhat == QStringLiteral("copy")     ? ActivateChoices::ColCopy
                                : sWhat == QStringLiteral("activate") ? ActivateChoices::ColActivate
                                                                      : ActivateChoices::ColCopyName;
            const QModelIndex index = choices.index(iRow, iColumn);
            // The copy name is set as text with EditRole; the boxes are set as check states with
            // CheckStateRole.
            const bool bSet = iColumn == ActivateChoices::ColCopyName
                                  ? choices.setData(index, sValue, Qt::EditRole)
                                  : choices.setData(index, bOn ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
            // The duplicate's copy box is locked.
            QCOMPARE(bSet, !(iRow == 2 && iColumn == ActivateChoices::ColCopy));
        } else if (sWhat == QStringLiteral("sticky")) {
            choices.SetStickyForAll(bOn);
        } else if (sWhat == QStringLiteral("copy")) {
            choices.SetCopyForAll(bOn);
        } else if (sWhat == QStringLiteral("activate")) {
            choices.SetActivateForAll(bOn);
        } else {
            choices.SetCopyNameForAll(sValue);
        }
    }

    QCOMPARE(lines(choices.Activations()), activations);
    for (const ActivateChoice& choice : choices.Activations())
        QVERIFY(choice.bImport);
    QCOMPARE(choices.CountToActivate(), activations.size());
    // Any state other than checked or unchecked, that is partially checked, reads as "some".
    const auto word = [](Qt::CheckState state) {
        return state == Qt::Checked     ? QStringLiteral("on")
               : state == Qt::Unchecked ? QStringLiteral("off")
                                        : QStringLiteral("some");
    };
    QCOMPARE((QStringList{word(choices.StickyForAll()), word(choices.CopyForAll()), word(choices.ActivateForAll())}),
             forAll);
    // What the view shows agrees with what is carried out.
    for (int iRow = 0; iRow < choices.rowCount(); ++iRow) {
        const bool bSticky =
            choices.data(choices.index(iRow, ActivateChoices::ColSticky), Qt::CheckStateRole).toInt() == Qt::Checked;
        const QString sFile = choices.data(choices.index(iRow, ActivateChoices::ColFile)).toString();
        for (const QString& sLine : std::as_const(activations)) {
            if (sLine.startsWith(sFile + QLatin1Char('|')))
                QCOMPARE(sLine.section(QLatin1Char('|'), 1, 1) == QStringLiteral("sticky"), bSticky);
        }
    }
}

void tst_ActivateChoices::rowsShowTheirFiles()
{
    ActivateChoices choices({request("x/a.kst", false), request("x/b.kst", true)});
    QCOMPARE(choices.columnCount(), int(ActivateChoices::ColumnCount));
    QCOMPARE(choices.data(choices.index(1, ActivateChoices::ColTitle)).toString(), QStringLiteral("Title of x/b.kst"));
    QCOMPARE(choices.data(choices.index(1, ActivateChoices::ColURL)).toString(),
             QStringLiteral("http://127.0.0.1:9/x/b.kst"));
    // The file column shows the path with native separators, so x/a.kst becomes x\a.kst on
    // Windows.
    QCOMPARE(choices.data(choices.index(0, ActivateChoices::ColFile)).toString(),
             QDir::toNativeSeparators(QStringLiteral("x/a.kst")));
    QCOMPARE(choices.URL(1), QStringLiteral("http://127.0.0.1:9/x/b.kst"));
    // A row that does not exist has a null URL.
    QCOMPARE(choices.URL(7), QString());
    QVERIFY(choices.Contains(QStringLiteral("x/a.kst")));
    QVERIFY(!choices.Contains(QStringLiteral("x/c.kst")));
    // Titles and paths are shown, not edited.
    QVERIFY(!(choices.flags(choices.index(0, ActivateChoices::ColTitle)) & Qt::ItemIsEditable));
    QVERIFY(!choices.setData(choices.index(0, ActivateChoices::ColTitle), QStringLiteral("new"), Qt::EditRole));
    QVERIFY(choices.flags(choices.index(0, ActivateChoices::ColCopyName)) & Qt::ItemIsEditable);
    // Only rows 0 and 1 exist, so row 5 gives an invalid index.
    QVERIFY(!choices.index(5, 0).isValid());
}

KESTRO_TEST_MAIN(tst_ActivateChoices)
#include "tst_ActivateChoices.moc"
