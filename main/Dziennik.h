#pragma once
// The log pane: the installer script's output in a small monospaced font,
// selectable, always scrolled to its end when the text changes.
#include <QString>
#include <QWidget>
#include <optional>

class QPlainTextEdit;

class Dziennik : public QWidget {
    Q_OBJECT
public:
    explicit Dziennik(const QString& tekst = {}, QWidget* rodzic = nullptr);

    const QString& tekst() const { return tekst_; }
    // A changed text is shown and the pane scrolls to its end.
    void ustawTekst(const QString& tekst);
    // The same for a text that comes in editions (the installer state's
    // `wydanieLogu`): within one edition the text only grows at its end, so
    // what follows the part shown is appended, and what is shown is neither
    // compared nor laid out again. A new edition is shown as a new text.
    void ustawTekst(const QString& tekst, quint64 wydanie);

    // The pane's text view (for the scroll position and the selection).
    QPlainTextEdit* widok() const { return widok_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void pokaz(const QString& tekst);
    void dopisz(QStringView dalej);
    void przewinNaKoniec();

    QString tekst_;
    std::optional<quint64> wydanie_;   // of the text shown, when it came with one
    QPlainTextEdit* widok_;
};
