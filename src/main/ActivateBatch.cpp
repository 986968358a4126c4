/*
 * Checks plugin files before activation and writes what the user is told about the refused ones.
 * CheckFile loads one file through clsPlugin and sorts it into an outcome, and only a valid check
 * carries an activate dialog request. An ActivateBatch holds the de-duplicated file list, and each
 * ReadNext appends exactly one check, so the checks always match the first Done() files; Refused,
 * OutOfService and Requests filter those checks. FailureMessage groups several refusals into one
 * section per reason, and a counter shared across the sections caps the whole message at
 * kListedFiles file lines.
 */
#include "ActivateBatch.h"

#include "clsPlugin.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <array>

namespace {

constexpr QLatin1StringView sCrLf("\r\n");

QString native(const QString& sPath)
{
    return QDir::toNativeSeparators(sPath);
}

QString expiryText(const QDateTime& dtExpiry)
{
    return QLocale().toString(dtExpiry, QLocale::ShortFormat);
}

// The same file, however it was spelt: the absolute path with links followed where the file exists,
// the cleaned absolute path where it does not.
QString fileKey(const QString& sFilename)
{
    // canonicalFilePath is empty for a file that does not exist, so such a file falls back to the
    // cleaned absolute path; "x/../a.xml" and "a.xml" in the same working folder then give the
    // same key.
    const QFileInfo info(sFilename);
    const QString sCanonical = info.canonicalFilePath();
    return sCanonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : sCanonical;
}

// The lead line of a section of the message for several files, by how many files it names.
QString sectionLead(ActivateFileCheck::Outcome outcome, qsizetype iFiles, const ActivateFileCheck& first)
{
    using Outcome = ActivateFileCheck::Outcome;
    switch (outcome) {
    case Outcome::NotAPlugin:
        // With one file the lead carries that file's details (the expiry date or version of
        // first); with several the lead stays general, because each file line then carries its own
        // details.
        return iFiles == 1 ? QStringLiteral("Unable to import plugin:") : QStringLiteral("Unable to import plugins:");
    case Outcome::Expired:
        return iFiles == 1 ? QStringLiteral("The following plugin is expired as of ") + expiryText(first.dtExpiry) +
                                 QLatin1Char(':')
                           : QStringLiteral("The following plugins are expired:");
    case Outcome::NeedsNewerVersion:
        return iFiles == 1 ? QStringLiteral("The following plugin is only compatible with Kestro version ") +
                                 QString::number(first.iVersion) + QStringLiteral(" or higher:")
                           : QStringLiteral("The following plugins are only compatible with newer versions of Kestro:");
    case Outcome::Valid:
        break;
    }
    // Valid has no lead; the empty text is never shown, since only refused checks reach here.
    return {};
}

// One file line of a section that names several files: the path, and what sets the file apart
// from the others of its section.
QString fileLine(const ActivateFileCheck& check, bool bSeveral)
{
    using Outcome = ActivateFileCheck::Outcome;
    QString sLine = native(check.sFilename);
    // Without bSeveral the details are already in the lead, so the line is the path alone.
    if (bSeveral && check.outcome == Outcome::Expired)
        sLine += QStringLiteral(" (as of ") + expiryText(check.dtExpiry) + QLatin1Char(')');
    else if (bSeveral && check.outcome == Outcome::NeedsNewerVersion)
        sLine += QStringLiteral(" (version ") + QString::number(check.iVersion) + QStringLiteral(" or higher)");
    return sLine;
}

// The lead, then the lines while fewer than kListedFiles have been listed in the whole message
// (iListed counts them), then how many are left out.
QString listSection(const QString& sLead, const QStringList& lines, qsizetype& iListed)
{
    QStringList section{sLead};
    qsizetype iShown = 0;
    // The loop stops at the end of this section's lines or at the cap for the whole message,
    // whichever comes first; iListed carries over between sections. Example: with a cap of 20, a
    // first section of 15 lines lists all 15, and a second of 10 lists 5.
    for (; iShown < lines.size() && iListed < ActivateBatch::kListedFiles; ++iShown, ++iListed)
        section.append(lines.at(iShown));
    // Lines are left over only when the cap was reached; in the example above "... and 5 more"
    // follows.
    if (iShown < lines.size())
        section.append(QStringLiteral("... and %1 more").arg(lines.size() - iShown));
    return section.join(sCrLf);
}

} // namespace

ActivateFileCheck ActivateBatch::CheckFile(const QString& sFilename, bool bImport, bool bDuplicate)
{
    ActivateFileCheck check;
    check.sFilename = sFilename;
    clsPlugin plugin;
    // A file brought in from outside is only read; a plain plugin of the library is armoured.
    const bool bLoaded = plugin.LoadPluginFromFile(sFilename, bImport ? clsPlugin::FileAccess::ReadOnly
                                                                      : clsPlugin::FileAccess::ReadWrite);
    plugin.ArmourPlainFile();
    // The tests run in this order, so a plugin that is both expired and too new for this version
    // is reported as Expired.
    if (!bLoaded) {
        check.outcome = ActivateFileCheck::Outcome::NotAPlugin;
    } else if (plugin.IsExpired()) {
        check.outcome = ActivateFileCheck::Outcome::Expired;
        check.dtExpiry = plugin.GetExpiryDate();
    } else if (!plugin.IsVersionCompatible()) {
        check.outcome = ActivateFileCheck::Outcome::NeedsNewerVersion;
        check.iVersion = plugin.GetLowestVersionNumber();
    } else {
        // Only a valid check fills the request; Requests relies on that and skips every other
        // outcome.
        check.outcome = ActivateFileCheck::Outcome::Valid;
        check.request.sFilename = sFilename;
        check.request.bImport = bImport;
        check.request.bDuplicate = bDuplicate;
        check.request.bSticky = plugin.bSticky;
        check.request.sTitle = plugin.GetTitle();
        check.request.sURL = plugin.GetURL();
    }
    return check;
}

QString ActivateBatch::FailureMessage(const ActivateFileCheck& check)
{
    if (check.outcome == ActivateFileCheck::Outcome::Valid)
        return {};
    return sectionLead(check.outcome, 1, check) + sCrLf + fileLine(check, false);
}

QStringList ActivateBatch::UniqueFiles(const QStringList& files)
{
    QStringList unique;
    QSet<QString> seen;
    for (const QString& sFile : files) {
        // Blank and whitespace-only names are dropped before keying; for duplicates, the spelling
        // that comes first is the one kept.
        if (sFile.trimmed().isEmpty())
            continue;
        const QString sKey = fileKey(sFile);
        if (seen.contains(sKey))
            continue;
        seen.insert(sKey);
        unique.append(sFile);
    }
    return unique;
}

ActivateBatch::ActivateBatch(const QStringList& files) : m_files(UniqueFiles(files))
{
    m_checks.reserve(m_files.size());
}

void ActivateBatch::ReadNext()
{
    if (AtEnd())
        return;
    // m_checks.size() is the index of the next unread file, because each call appends exactly one
    // check; batch files are always imports (read only) and never duplicates.
    m_checks.append(CheckFile(m_files.at(m_checks.size()), true, false));
}

QList<ActivateFileCheck> ActivateBatch::Refused() const
{
    QList<ActivateFileCheck> refused;
    for (const ActivateFileCheck& check : m_checks) {
        if (check.outcome != ActivateFileCheck::Outcome::Valid)
            refused.append(check);
    }
    return refused;
}

QStringList ActivateBatch::OutOfService() const
{
    QStringList files;
    for (const ActivateFileCheck& check : m_checks) {
        if (check.outcome == ActivateFileCheck::Outcome::Expired ||
            check.outcome == ActivateFileCheck::Outcome::NeedsNewerVersion)
            files.append(check.sFilename);
    }
    return files;
}

QList<ActivateDialogRequest> ActivateBatch::Requests() const
{
    QList<ActivateDialogRequest> requests;
    for (const ActivateFileCheck& check : m_checks) {
        if (check.outcome == ActivateFileCheck::Outcome::Valid)
            requests.append(check.request);
    }
    return requests;
}

QString ActivateBatch::FailureMessage() const
{
    const QList<ActivateFileCheck> refused = Refused();
    if (refused.isEmpty())
        return {};
    // A single refusal gets the same text as the one-file dialog message, with its details in the
    // lead.
    if (refused.size() == 1)
        return FailureMessage(refused.first());

    using Outcome = ActivateFileCheck::Outcome;
    QStringList sections;
    qsizetype iListed = 0; // file lines in the whole message
    // The sections always follow this fixed order of reasons, whatever the order in which the
    // files were given.
    for (const Outcome outcome : std::array{Outcome::NotAPlugin, Outcome::Expired, Outcome::NeedsNewerVersion}) {
        QList<ActivateFileCheck> files;
        for (const ActivateFileCheck& check : refused) {
            if (check.outcome == outcome)
                files.append(check);
        }
        if (files.isEmpty())
            continue;
        const bool bSeveral = files.size() > 1;
        QStringList lines;
        for (const ActivateFileCheck& check : std::as_const(files))
            lines.append(fileLine(check, bSeveral));
        sections.append(listSection(sectionLead(outcome, files.size(), files.first()), lines, iListed));
    }
    // The sections are separated by a blank line.
    return sections.join(sCrLf + sCrLf);
}

QString ActivateBatch::UnableToImportMessage(const QStringList& paths)
{
    QStringList lines;
    for (const QString& sPath : paths)
        lines.append(native(sPath));
    qsizetype iListed = 0;
    // The NotAPlugin lead reads no field of the check, so a default one is enough; with no paths
    // at all the plural lead comes back alone.
    ActivateFileCheck check;
    return listSection(sectionLead(ActivateFileCheck::Outcome::NotAPlugin, paths.size(), check), lines, iListed);
}
