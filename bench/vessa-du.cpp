// vessa-du PATH…: prints the bytes the size chain's walk measures for each path, links not
// followed, and the path, tab-separated (the shape of `du -sB1`). A path is taken as the bytes
// given, whatever their encoding. A path that cannot be measured (missing, or a folder that
// cannot be opened) is reported on stderr, and the exit status is then 1.

#include "platform/DirectoryWalker.h"

#include <QByteArray>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: vessa-du PATH...\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        errno = 0;
        const auto bytes = vessa::DirectoryWalker().usage(QByteArray(argv[i]));
        if (!bytes) {
            const int error = errno;
            std::fprintf(stderr, "vessa-du: cannot measure '%s': %s\n", argv[i],
                         error != 0 ? std::strerror(error) : "it could not be read");
            status = 1;
            continue;
        }
        std::printf("%lld\t%s\n", static_cast<long long>(*bytes), argv[i]);
    }
    return status;
}
