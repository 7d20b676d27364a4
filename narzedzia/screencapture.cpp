// screencapture -i -x <file>: an interactive region capture written as a PNG
// file. One overlay per screen over a frozen grab of it; a drag selects the
// region, Escape or a right click cancels. The file is created only where
// nothing of that name exists (not through a link either), mode 0600.
// Exit status: 0 with the file written; 1 when cancelled or nothing was
// written; 2 for a wrong command line. Windows cannot be picked (-i selects a
// region only); -x (no sound) is the only behaviour there is.
#include "NakladkaZrzutu.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QScreen>

#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <vector>

int main(int argc, char** argv)
{
    QApplication aplikacja(argc, argv);
    QString cel;
    bool interaktywnie = false;
    const QStringList argumenty = aplikacja.arguments().mid(1);
    for (const QString& a : argumenty) {
        if (a == QLatin1String("-i"))
            interaktywnie = true;
        else if (a == QLatin1String("-x"))
            continue;
        else if (a.startsWith(QLatin1Char('-')) || !cel.isEmpty()) {
            std::fprintf(stderr, "usage: screencapture -i [-x] file\n");
            return 2;
        } else
            cel = a;
    }
    if (!interaktywnie || cel.isEmpty()) {
        std::fprintf(stderr, "usage: screencapture -i [-x] file\n");
        return 2;
    }
    struct stat st {};
    if (::lstat(QFile::encodeName(cel).constData(), &st) == 0) {
        std::fprintf(stderr, "screencapture: %s exists\n", qPrintable(cel));
        return 1;
    }

    std::vector<std::unique_ptr<zrzut::Nakladka>> nakladki;
    int wynik = 1;
    const auto koniec = [&](int kod) {
        wynik = kod;
        for (auto& n : nakladki)
            n->hide();
        aplikacja.exit(kod);
    };
    for (QScreen* ekran : QGuiApplication::screens()) {
        QPixmap obraz = ekran->grabWindow(0);
        if (obraz.isNull())
            continue;
        obraz.setDevicePixelRatio(ekran->devicePixelRatio());
        auto n = std::make_unique<zrzut::Nakladka>(std::move(obraz));
        QObject::connect(n.get(), &zrzut::Nakladka::anulowano, &aplikacja, [&] { koniec(1); });
        QObject::connect(n.get(), &zrzut::Nakladka::wybrano, &aplikacja, [&](const QImage& wycinek) {
            QByteArray png;
            QBuffer bufor(&png);
            bufor.open(QIODevice::WriteOnly);
            QString blad;
            if (!wycinek.save(&bufor, "PNG") || png.isEmpty()) {
                std::fprintf(stderr, "screencapture: cannot encode the image\n");
                koniec(1);
            } else if (!zrzut::zapiszNowy(cel, png, &blad)) {
                std::fprintf(stderr, "screencapture: %s: %s\n", qPrintable(cel), qPrintable(blad));
                koniec(1);
            } else {
                koniec(0);
            }
        });
        n->pokazNa(ekran);
        nakladki.push_back(std::move(n));
    }
    if (nakladki.empty()) {
        std::fprintf(stderr, "screencapture: nothing to capture\n");
        return 1;
    }
    // The pointer and keyboard follow the screen the overlays were shown on
    // first; one overlay holds the grab for all.
    nakladki.front()->chwyc();
    aplikacja.exec();
    return wynik;
}
