#pragma once
// The IDE-fix page: checks how Codex and Claude are set up in every local
// workshop, shows what the check applied by itself and what it could not
// write, offers the remaining Codex fixes one file at a time, and shows every
// workshop's settings in a group that opens on a click.
//
// From the top: the header, the check control (the progress bar while a
// measurement runs, else the check button, prominent until there is a
// report), the last fix message, the error, and the last report. Nothing runs
// when the page is shown: only its buttons start work. The page makes its
// state when it is built and holds it by std::shared_ptr (NaprawIdeStan);
// every change of the state rebuilds the content.
#include "NaprawIdeStan.h"
#include "RamaStrony.h"

#include <QSet>
#include <memory>

class NaprawIdeWidok : public RamaStrony {
    Q_OBJECT
public:
    explicit NaprawIdeWidok(QWidget* rodzic = nullptr);
    // With a state and the measuring and fixing functions its buttons pass
    // (tests; empty: the real ones).
    NaprawIdeWidok(std::shared_ptr<NaprawIdeStan> stan, NaprawIdeStan::Pomiar pomiar = {},
                   NaprawIdeStan::Wykonaj wykonaj = {}, QWidget* rodzic = nullptr);

    const std::shared_ptr<NaprawIdeStan>& stan() const { return stan_; }

    // The report section: its pieces, which stand in the page's stack.
    QList<QWidget*> raport(const NaprawIde::Raport& r);
    // One assistant's block of a workshop, under its display name.
    QWidget* harness(const QString& nazwa, const NaprawIde::Harness& h);

    // A fragment's text as one line: every line feed shown as " ⏎ "; empty
    // when "tresc" is missing or not a string.
    static QString linia(const QJsonObject& fragment);
    // The mark of a row by its exact `stan`: "OK", "BRAK", anything else.
    static Strona::Znacznik znacznik(const QString& stan);

private:
    void zbuduj();
    QWidget* karta(const NaprawIde::Grupa& g);
    QWidget* warsztat(const NaprawIde::Warsztat& w);

    std::shared_ptr<NaprawIdeStan> stan_;
    NaprawIdeStan::Pomiar pomiar_;
    NaprawIdeStan::Wykonaj wykonaj_;
    QSet<QString> otwarte_;   // the workshops whose group is open, while the report stays
};
