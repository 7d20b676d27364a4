#pragma once
// The thin notice bar of the main window: a symbol in the accent, the notice
// on one line, an optional error line (red, cut at its end, the whole text as
// its tooltip), then the actions at the trailing end; on a faint wash of the
// accent, redrawn on a brand change.
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;

namespace Wyglad {
class Linia;
class Symbol;
}

class CienkiPasek : public QWidget {
    Q_OBJECT
public:
    // `akcje` (may be null) becomes the bar's child.
    CienkiPasek(const QString& ikona, const QString& tekst, const std::optional<QString>& blad, QWidget* akcje,
                QWidget* rodzic = nullptr);

    QString ikona() const;
    QString tekst() const;
    // The error line (null without one).
    Wyglad::Linia* blad() const { return blad_; }
    QWidget* akcje() const { return akcje_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Wyglad::Symbol* symbol_;
    QLabel* tekst_;
    Wyglad::Linia* blad_ = nullptr;
    QWidget* akcje_;
};
