#pragma once

// Reading plugin files that are about to be activated: which files are refused and why, the text
// that tells the user, and the requests for the activate dialog made from the files that may be
// activated. One file is checked as the activate dialog opens for it; a list of files (the command
// line, another start handing its files over) is read one file at a time, so that the caller can
// show progress and let events run between files, and its refusals are told in one message.
//
// A file brought in from outside the library is only read: it stays byte for byte as it was, even a
// plain XML plugin that a load in the library would armour.

#include "LibraryInterfaces.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// What reading one file gave.
struct ActivateFileCheck
{
    enum class Outcome {
        Valid,
        NotAPlugin,       // missing, unreadable, or not a plugin document
        Expired,          // past its final update
        NeedsNewerVersion // asks for a later major version of the program
    };

    QString sFilename;
    Outcome outcome = Outcome::NotAPlugin;
    QDateTime dtExpiry;            // Expired: when it expired
    int iVersion = 0;              // NeedsNewerVersion: the lowest version it runs on
    ActivateDialogRequest request; // Valid: what the activate dialog opens with
};

class ActivateBatch
{
public:
    // File lines one message names at most; the rest are counted.
    static constexpr int kListedFiles = 20;
    // What the progress of a long read says.
    static constexpr QLatin1StringView sReadingText{"Reading plugin files..."};

    // Reads the file as the activate dialog needs it. With bImport the file is only read.
    static ActivateFileCheck CheckFile(const QString& sFilename, bool bImport, bool bDuplicate);
    // What the user is told about one refused file; empty for a valid one.
    static QString FailureMessage(const ActivateFileCheck& check);
    // "Unable to import plugin:" and the path, or for several paths the same words with a path a
    // line, at most kListedFiles of them.
    static QString UnableToImportMessage(const QStringList& paths);
    // The files without blank names, each file once (by its absolute path, links followed), in the
    // order first given and spelt as first given.
    static QStringList UniqueFiles(const QStringList& files);

    // A list of files to import: blank names dropped, each file once.
    explicit ActivateBatch(const QStringList& files);

    QStringList Files() const { return m_files; }
    int Count() const { return int(m_files.size()); }
    int Done() const { return int(m_checks.size()); }
    bool AtEnd() const { return m_checks.size() == m_files.size(); }
    // Reads the next file; nothing at the end.
    void ReadNext();

    // The files read so far that are refused, in the order given.
    QList<ActivateFileCheck> Refused() const;
    // The refused files that are plugins the program cannot run (expired or needing a newer
    // version): their tree nodes are marked.
    QStringList OutOfService() const;
    // The requests for the files read so far that may be activated, in the order given.
    QList<ActivateDialogRequest> Requests() const;
    // One message for every refused file, empty when none is: for one file what the activate dialog
    // says about it; for several, a section for each reason, led by the same words, with a file a line
    // and at most kListedFiles file lines in all.
    QString FailureMessage() const;

private:
    QStringList m_files;
    QList<ActivateFileCheck> m_checks;
};
