#pragma once
// The to-click page: the clicks still waiting for the user, as the to-click
// script last reported them through the shared to-click state (which also
// feeds the badge and the top bar, and which the main window's loop measures
// every 900 s).
//
// From the top: the header; the progress bar while a measurement runs, else
// the check button (prominent while there is no list); and, once a
// measurement has finished, its content: the failure hint without a list,
// else the clean hint, the hint naming what was not measured, and one card
// per item. The page holds no state of its own and changes with every change
// of the shared state, also one the loop starts while the page is open.
//
// When the page is shown (not a window coming back from being minimised) and
// nothing has been measured yet, it measures once. That task touches nothing
// of the page after it started: the shared state outlives the page.
#include "DoKliknieciaStan.h"
#include "RamaStrony.h"

class DoKliknieciaWidok : public RamaStrony {
    Q_OBJECT
public:
    // Bound to DoKliknieciaStan::wspolny().
    explicit DoKliknieciaWidok(QWidget* rodzic = nullptr);
    // Bound to another state (tests); it must outlive the page and its measurements.
    explicit DoKliknieciaWidok(DoKliknieciaStan& stan, QWidget* rodzic = nullptr);

    DoKliknieciaStan& stan() const { return stan_; }

    // The card of one item.
    QWidget* pozycja(const DoKlikniecia::Pozycja& p);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void zbuduj();
    static QCoro::Task<> zmierzRaz(DoKliknieciaStan* stan);

    DoKliknieciaStan& stan_;
};
