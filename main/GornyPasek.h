#pragma once
// The bar across the top of the main window: the application's mark and
// name, a warning while the brand of the page on show is not measured or
// invalid, the this-computer button with the summary of four traffic lights
// and its popover, and the service button that opens the to-click panel.
// 40 points high on the card colour, with a 2-point accent line along its
// bottom.
//
// The bar owns the one measurement of whether an access-session token
// exists (a StanSesji, which runs one check at a time and folds the requests
// that come meanwhile into one more) and the cookie watcher. It measures when
// it is shown, on every cookie change, when the application becomes active,
// on every signed-in notice and when the this-computer button is pressed. The
// session light comes from this measurement only.
//
// The popover is a popup window under the this-computer button; however it
// closes (its own open buttons, Escape, a press outside it), `popover`
// becomes false. A press on the this-computer button while the popover is
// open only closes it (the button never sees that press): that press still
// measures the session. Main thread.
#include "TenKomputer.h"
#include "TenKomputerWiersze.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class DoKliknieciaStan;
class Kropka;
class MarkaStan;
class ObserwatorCiastek;
class QLabel;
class QPushButton;
class Skorupa;
class StanSesji;
class TenKomputerWidok;
class ZnakApki;

class GornyPasek : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool popover READ popover WRITE ustawPopover NOTIFY popoverChanged)

public:
    static constexpr int wysokosc = 40;
    static constexpr int marginesPoczatku = 84;
    static constexpr int marginesKonca = 12;
    static constexpr int gruboscKreski = 2;

    // `klikniecia`: the to-click state the lights read (null: the shared one).
    explicit GornyPasek(Skorupa& skorupa, QWidget* rodzic = nullptr, DoKliknieciaStan* klikniecia = nullptr);
    ~GornyPasek() override;

    Skorupa& skorupa() const { return skorupa_; }
    MarkaStan& marka() const { return marka_; }
    DoKliknieciaStan& klikniecia() const { return klikniecia_; }
    StanSesji& sesja() const { return *sesja_; }
    ObserwatorCiastek& ciastka() const { return *ciastka_; }

    // Whether the this-computer popover is shown.
    bool popover() const { return popover_; }
    void ustawPopover(bool pokaz);

    // The four lights now, and their summary.
    TenKomputerWiersze::Swiatla swiatla() const;
    TenKomputer::Stan zbiorczy() const;

    // Starts a measurement of the session and returns at once (folded into the
    // running one's repeat while one runs).
    void zmierzSesje();

    // The parts, as shown.
    ZnakApki* znak() const { return znak_; }
    QLabel* nazwa() const { return nazwa_; }
    // The brand warning (hidden when none is due) and its text.
    QWidget* ostrzezenie() const { return ostrzezenie_; }
    QLabel* ostrzezenieTekst() const { return ostrzezenieTekst_; }
    QPushButton* tenKomputer() const { return tenKomputer_; }
    Kropka* kropka() const { return kropka_; }
    QPushButton* serwis() const { return serwis_; }
    // The popover's window and content while it is shown (else null).
    QWidget* okienko() const;
    TenKomputerWidok* tenKomputerWidok() const;

    QSize sizeHint() const override;

signals:
    void popoverChanged();

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    class Okienko;

    void odswiezMarke();
    void odswiezSwiatla();
    void zbudujPopover();
    void zamknietoOkienko(bool naPrzycisku);

    Skorupa& skorupa_;
    MarkaStan& marka_;
    DoKliknieciaStan& klikniecia_;
    // Shared with a running measurement, which may outlast the bar.
    std::shared_ptr<StanSesji> sesja_;
    ObserwatorCiastek* ciastka_;
    bool popover_ = false;

    ZnakApki* znak_;
    QLabel* nazwa_;
    QWidget* ostrzezenie_;
    QLabel* ostrzezenieTekst_;
    QPushButton* tenKomputer_;
    Kropka* kropka_;
    QPushButton* serwis_;
    Okienko* okienko_;
    QPointer<TenKomputerWidok> widok_;
};
