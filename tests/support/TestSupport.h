#pragma once

// Helpers shared by the test programs: fixtures, files in temporary folders, and the test main.

#include <QByteArray>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace TestSupport {

// Path of a file under tests/fixtures.
QString FixturePath(const QString& sName);
QByteArray ReadFixture(const QString& sName);

// Whole-file helpers for files the tests make themselves.
QByteArray ReadBytes(const QString& sPath);
void WriteBytes(const QString& sPath, const QByteArray& bytes);
// Every file below the folder, hidden ones and those in sub-folders too, one line each: its path
// relative to the folder, its size and a digest of its bytes, in the order of the paths. Two lists
// differ when a file was changed, made or left behind.
QStringList FilesBelow(const QString& sFolder);

// What a program run to its end gave.
struct ProcessResult
{
    int iExitCode = -1; // -1 when it crashed
    QByteArray out;
    QByteArray err;

    // Whether a sanitizer ended the program (the sanitize preset gives them this exit code of their
    // own, so that a finding never reads as one of the program's exit codes).
    static constexpr int iSanitizerExitCode = 86;
    bool IsSanitizerDeath() const;
    // For a failed check's message: how the program ended, then what it printed.
    QByteArray Describe() const;
};
// Runs the program while this process's event loop goes on, so that a local server of the test
// answers it; stops the test when it has not ended within a minute.
// childSetup, when given, runs in the child before the program starts (on Unix), to set its limits.
ProcessResult RunWhileServing(const QString& sProgram, const QStringList& arguments,
                              const std::function<void()>& childSetup = {});

// A port on 127.0.0.1 that nothing listens on: bound, then released.
quint16 ClosedPort();

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable(const char* pName, const QByteArray& value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    const char* m_pName;
    bool m_bHad;
    QByteArray m_old;
};

// Sets the local time zone (TZ) for the life of the object.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const QByteArray& zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<ScopedEnvironmentVariable> m_zone;
};

} // namespace TestSupport

// The main of a test program: test mode for the standard paths, then the test object.
#define KESTRO_TEST_MAIN(TestObject)                                                                                   \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        QStandardPaths::setTestModeEnabled(true);                                                                      \
        QCoreApplication app(argc, argv);                                                                              \
        TestObject test;                                                                                               \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }

// The same for tests that need screens: a QGuiApplication instead of a QCoreApplication.
#define KESTRO_GUI_TEST_MAIN(TestObject)                                                                               \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        QStandardPaths::setTestModeEnabled(true);                                                                      \
        QGuiApplication app(argc, argv);                                                                               \
        TestObject test;                                                                                               \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }

// The same for tests of windows: a QApplication.
#define KESTRO_WIDGETS_TEST_MAIN(TestObject)                                                                           \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        QStandardPaths::setTestModeEnabled(true);                                                                      \
        QApplication app(argc, argv);                                                                                  \
        TestObject test;                                                                                               \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
