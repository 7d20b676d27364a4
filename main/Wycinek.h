#pragma once
// A clip taken from the clipboard (or from what the Services entry sends):
// plain text kept exactly as it came, a picture always as PNG bytes, or one or
// more local files in the clipboard's order.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

class QMimeData;

struct Wycinek {
    enum class Rodzaj { tekst, obraz, pliki };

    Rodzaj rodzaj = Rodzaj::tekst;
    QString tekst;        // tekst: untrimmed
    QByteArray obraz;     // obraz: PNG bytes, possibly empty
    QStringList pliki;    // pliki: absolute local paths, never empty

    static Wycinek zTekstu(QString t) { return {Rodzaj::tekst, std::move(t), {}, {}}; }
    static Wycinek zObrazu(QByteArray png) { return {Rodzaj::obraz, {}, std::move(png), {}}; }
    static Wycinek zPlikow(QStringList p) { return {Rodzaj::pliki, {}, {}, std::move(p)}; }

    bool operator==(const Wycinek&) const = default;

    // The clip on a clipboard, the first rule that yields:
    // 1. the local-file URLs of its URI list, in order (other URLs are
    //    skipped), when there is at least one;
    // 2. "image/png" data as it is, even empty;
    // 3. "image/tiff" data that reads as an image, converted to PNG;
    // 4. "text/plain" that is not blank once trimmed, untrimmed;
    // 5. none.
    // Read the clipboard once per question: on X11 each read waits for the
    // owner of the selection.
    static std::optional<Wycinek> zTablicy(const QMimeData& dane);
};
