#pragma once

#include <QString>

// The viewers of one user share their private temporary folder (two discs may be open at once).
// Each holds a shared lock on a file there for as long as it runs; the one that finds itself
// alone at start writes a fresh print scratch database, and the last one to leave removes what
// the viewers wrote there (the scratch database, the lock file) and the folder when nothing else
// is left in it. A viewer that crashed leaves its files to the next one that runs alone.
class ViewerTempSession
{
public:
    // Takes this user's private folder under base (the system's temporary folder), making it
    // when missing. Without such a folder the session does nothing and dir() is "".
    explicit ViewerTempSession(const QString &base);
    ~ViewerTempSession();
    ViewerTempSession(const ViewerTempSession &) = delete;
    ViewerTempSession &operator=(const ViewerTempSession &) = delete;

    QString dir() const { return m_dir; }
    // Whether no other viewer was running when this one started.
    bool alone() const { return m_alone; }

    // The files the viewers write and the last one removes, besides the lock.
    static QStringList scratchFiles();

private:
    QString m_dir;
    int m_fd = -1;
    bool m_alone = false;
};
