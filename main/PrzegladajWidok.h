#pragma once
// The browser area of the main window: the embedded browser always at the
// bottom and at most one layer over it, chosen from the browser's state and
// the minimum-build flag: the update card, the foreign-address card, the
// error card (each on the window background, covering the area), or a large
// progress indicator over the page while it loads.
#include "PrzegladajStan.h"

#include <QWidget>

class Przegladaj;

class PrzegladajWidok : public QWidget {
    Q_OBJECT
public:
    enum class Warstwa { aktualizacja, obcyAdres, blad, postep, brak };

    // The layer over the page: below the minimum the update card; an outside
    // address without an error its card; an error its card (over an outside
    // address too); while loading the progress indicator; else nothing.
    static Warstwa warstwa(bool ponizejMinimalnej, bool blad, bool obcyAdres, bool laduje);

    explicit PrzegladajWidok(bool ponizejMinimalnej, QWidget* rodzic = nullptr);
    ~PrzegladajWidok() override;

    void ustawPonizejMinimalnej(bool ponizej);

    PrzegladajStan& stan() { return stan_; }
    Przegladaj* przegladaj() const { return przegladaj_; }
    Warstwa pokazana() const { return pokazana_; }
    // The layer widget shown (null for none).
    QWidget* warstwaWidok() const { return warstwa_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void odswiez();

    PrzegladajStan stan_;
    bool ponizejMinimalnej_;
    Przegladaj* przegladaj_;
    QWidget* warstwa_ = nullptr;
    Warstwa pokazana_ = Warstwa::brak;
    bool zbudowana_ = false;
};
