#pragma once
// The session clean-up section of the settings page: the title and lead, then
// the content of the current phase of its state: the scan button when idle,
// the progress block (bar, line, cancel) while scanning or cleaning, the
// report block of a plan or of a result, or a failure with a button to scan
// again. Nothing runs on its own: only the buttons start work.
//
// The section makes its own state when it is created and holds it by
// std::shared_ptr; a run still going when the section goes away ends on its
// own, and its outcome is not shown. A phase change rebuilds the content; the
// widgets it replaces go with deleteLater(), since the button that was
// clicked is among them.
#include "SprzatanieStan.h"

#include <QWidget>
#include <memory>

class QLabel;
class QProgressBar;
class QVBoxLayout;

class SprzatanieWidok : public QWidget {
    Q_OBJECT
public:
    explicit SprzatanieWidok(QWidget* rodzic = nullptr);
    // With a state made elsewhere (tests).
    explicit SprzatanieWidok(std::shared_ptr<SprzatanieStan> stan, QWidget* rodzic = nullptr);

    const std::shared_ptr<SprzatanieStan>& stan() const { return stan_; }

    // The progress block's bar and line while a scan or clean-up shows (else null).
    QProgressBar* pasekPostepu() const { return pasekPostepu_; }
    QLabel* liniaPostepu() const { return liniaPostepu_; }

    // The pieces of the content, built for the current state.
    // The progress block with the phase's own line.
    QWidget* pasek(const QString& wlasnaLinia);
    // The report block of `r`: a result when `wykonano`, else a plan.
    QWidget* raport(const Sprzatanie::Raport& r, bool wykonano);
    // The line of one class ("A", "B" or "C") of `r`, with its description.
    QWidget* linia(const QString& klasa, const Sprzatanie::Raport& r);
    // The card of a class B item with its rescue buttons.
    QWidget* ruchyB(const Sprzatanie::Pozycja& p);

    // The bar's share as shown: within 0..1, 0 for a share that is not a number.
    static double naPasek(double ulamek);
    // The bar's range maximum for a determinate share.
    static constexpr int skalaPaska = 1000;

private:
    void zbuduj();
    void odswiezPostep();

    std::shared_ptr<SprzatanieStan> stan_;
    QVBoxLayout* uklad_;
    QList<QWidget*> tresc_;            // the phase's widgets in the section's stack
    QProgressBar* pasekPostepu_ = nullptr;
    QLabel* liniaPostepu_ = nullptr;
    QString wlasnaLinia_;
};
