// Build step: the board's picture, a JPEG, stored decoded as PNG in the
// program. Qt reads PNG without a plugin, so the board never loads the JPEG
// decoder (about 0.6 MiB resident for one small picture).
#include <QCoreApplication>
#include <QImage>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: picture_png IN.jpg OUT.png\n");
        return 2;
    }
    const QImage picture(QString::fromLocal8Bit(argv[1]));
    if (picture.isNull()) {
        std::fprintf(stderr, "picture_png: cannot read %s\n", argv[1]);
        return 1;
    }
    if (!picture.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "picture_png: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
