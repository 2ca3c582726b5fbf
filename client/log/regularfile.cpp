#include "regularfile.h"

#include "nativepath.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file is opened without waiting and looked at through its descriptor, so that nothing can be
// put in its place between.
bool openRegularFile(const QString& path, qint64 maxBytes, QFile* file)
{
    const int descriptor = ::open(NativePath::toBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > maxBytes ||
        !file->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return false;
    }
    return true;
}

}  // namespace

bool readRegularFile(const QString& path, qint64 maxBytes, QByteArray* contents)
{
    QFile file;
    if (!openRegularFile(path, maxBytes, &file))
        return false;
    // A file that grows while it is read is still read no further than the bound.
    const QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > maxBytes)
        return false;
    *contents = bytes;
    return true;
}
