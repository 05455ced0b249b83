#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/mount.h>

// A small tmpfs of the test's own, mounted on a temporary folder, where
// folders and files can be made read-only for real: the test runs as root,
// whom file permissions do not stop, but a read-only mount does. A file can
// be given a mount of its own, so that it keeps its own mode when its folder
// is made read-only. Mounting needs root (CAP_SYS_ADMIN); mounted() tells
// whether it worked. The working directory at creation is made current
// again at the end, and everything is unmounted.
class ScratchMount {
public:
    ScratchMount()
        : previous_(QDir::currentPath())
    {
        mounted_ = dir_.isValid()
            && ::mount("kalventa-test", encoded(dir_.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                   "size=1m,mode=0755")
                == 0;
    }
    ~ScratchMount()
    {
        QDir::setCurrent(previous_);
        for (auto it = binds_.crbegin(); it != binds_.crend(); ++it)
            ::umount2(encoded(*it).constData(), MNT_DETACH);
        if (mounted_)
            ::umount2(encoded(dir_.path()).constData(), MNT_DETACH);
    }
    ScratchMount(const ScratchMount &) = delete;
    ScratchMount &operator=(const ScratchMount &) = delete;

    bool mounted() const { return mounted_; }
    QString path(const QString &name = QString()) const
    {
        return name.isEmpty() ? dir_.path() : dir_.filePath(name);
    }

    // Gives the file a mount of its own, writable: it stays writable when
    // the folder is made read-only.
    bool keep_file_writable(const QString &name) { return bind_onto_itself(path(name)); }

    // No file can be created, renamed or removed in the folder any more;
    // files with mounts of their own keep their mode.
    bool make_folder_read_only() const { return remount_read_only(path()); }

    // The file can no longer be written; its folder stays writable.
    bool make_file_read_only(const QString &name)
    {
        return bind_onto_itself(path(name)) && remount_read_only(path(name));
    }

private:
    static QByteArray encoded(const QString &path) { return QFile::encodeName(path); }

    bool bind_onto_itself(const QString &path)
    {
        if (::mount(encoded(path).constData(), encoded(path).constData(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        binds_ << path;
        return true;
    }

    static bool remount_read_only(const QString &path)
    {
        return ::mount(nullptr, encoded(path).constData(), nullptr,
                   MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr)
            == 0;
    }

    QString previous_;
    QTemporaryDir dir_;
    bool mounted_ = false;
    QStringList binds_;
};
