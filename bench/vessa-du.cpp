// vessa-du PATH…: prints the bytes the size chain measures for each path, links not
// followed, and the path, tab-separated (the shape of `du -sb`).

#include "probes/DiskUsage.h"

#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: vessa-du PATH...\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const qint64 bytes = vessa::DiskUsage::sizeOnDisk(QFile::decodeName(argv[i]));
        std::printf("%lld\t%s\n", static_cast<long long>(bytes), argv[i]);
    }
    return 0;
}
