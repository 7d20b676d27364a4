#pragma once
// The interactive region capture of the screencapture tool: one frameless
// full-screen overlay per screen over a frozen grab of that screen. A drag
// with the left button selects a region, drawn as it grows under a cross
// cursor; releasing ends the capture with the region cut from the grab in
// device pixels. Escape, a right click or a drag of no size cancels.
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

class QScreen;

namespace zrzut {

// The region in device pixels of a grab `rozmiar` large for a drag between two
// points in logical pixels at a device-pixel ratio: the rectangle the two
// corners span, scaled and clipped to the grab; empty for a drag of no size.
QRect obszarUrzadzenia(QPoint poczatek, QPoint koniec, qreal dpr, QSize rozmiar);

class Nakladka : public QWidget {
    Q_OBJECT
public:
    // `obraz`: the frozen grab with its device-pixel ratio set.
    explicit Nakladka(QPixmap obraz, QWidget* rodzic = nullptr);

    // Covers the screen, above everything and bypassing any window manager.
    void pokazNa(QScreen* ekran);
    // Grabs the keyboard and the pointer; a refused keyboard grab (the hot
    // key's own grab lasts until its key is released) is retried for a
    // few seconds.
    void chwyc();

    // The region being selected, in logical pixels (none before a press).
    std::optional<QRect> zaznaczenie() const;

signals:
    // The region cut from the grab, in device pixels.
    void wybrano(const QImage& wycinek);
    void anulowano();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void sprobujChwycic();

    QPixmap obraz_;
    std::optional<QPoint> poczatek_;
    QPoint koniec_;
    bool skonczona_ = false;
    QTimer ponow_;
    int proby_ = 0;
};

// Writes the bytes to `cel` without ever replacing anything: into a fresh
// temporary file beside it (O_EXCL, mode 0600), then moved in only when no
// entry of that name exists (not a link either). False with the reason in
// *blad.
bool zapiszNowy(const QString& cel, const QByteArray& dane, QString* blad = nullptr);

} // namespace zrzut
