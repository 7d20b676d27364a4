#pragma once
// The your-fenki page: what the background cycle last found about every fenk
// installed here, one card per unit with its status rows and its needs, read
// from the status file each time the page is shown (not a window coming back
// from being minimised) and on its refresh button. It writes nothing and
// starts no measurement.
//
// From the top: the header, the refresh button, then the content by the last
// read: a progress bar before the first read, the no-file hint naming both
// candidate paths, the cannot-read hint with the reason and the path, or the
// report: the summary line, the measured-at line and the cards.
#include "RamaStrony.h"
#include "TwojeReduzStan.h"

#include <memory>

class TwojeReduzWidok : public RamaStrony {
    Q_OBJECT
public:
    explicit TwojeReduzWidok(QWidget* rodzic = nullptr);

    TwojeReduzStan& stan() const { return *stan_; }

    // The content chosen by the last read, as it stands in the page's stack.
    QList<QWidget*> tresc();
    // The report's pieces.
    QList<QWidget*> raport(const TwojeReduz::Raport& r);
    // The card of one unit.
    QWidget* karta(const TwojeReduz::Fenk& f);

    // The mark of a row.
    static Strona::Znacznik znacznik(TwojeReduz::Pomiar p);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void zbuduj();

    std::unique_ptr<TwojeReduzStan> stan_;
};
