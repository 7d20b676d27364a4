#include "Wycinek.h"

#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QUrl>

std::optional<Wycinek> Wycinek::zTablicy(const QMimeData& dane)
{
    if (dane.hasUrls()) {
        QStringList pliki;
        for (const QUrl& u : dane.urls()) {
            if (u.isLocalFile() && !u.toLocalFile().isEmpty())
                pliki << u.toLocalFile();
        }
        if (!pliki.isEmpty())
            return zPlikow(pliki);
    }
    if (dane.hasFormat(QStringLiteral("image/png")))
        return zObrazu(dane.data(QStringLiteral("image/png")));
    if (dane.hasFormat(QStringLiteral("image/tiff"))) {
        const QImage obrazek = QImage::fromData(dane.data(QStringLiteral("image/tiff")), "TIFF");
        if (!obrazek.isNull()) {
            QByteArray png;
            QBuffer bufor(&png);
            bufor.open(QIODevice::WriteOnly);
            if (obrazek.save(&bufor, "PNG") && !png.isEmpty())
                return zObrazu(png);
        }
    }
    if (dane.hasText()) {
        const QString t = dane.text();
        if (!t.trimmed().isEmpty())
            return zTekstu(t);
    }
    return std::nullopt;
}
