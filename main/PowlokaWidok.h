#pragma once
// The main window's content: the top bar's place, a divider, the update
// notice (while a newer version is offered) above the move notice (while the
// application should move into Applications), and the browser area; the
// service sheet while a panel is chosen; and the window's long-lived tasks,
// which run while the content exists (also hidden) and end with it: the
// update loop, the to-click loop that sets the badge, one read of the session
// targets and the unit-list loop; with the update check after a sign-in and
// the unit-list read when the application becomes active.
//
// The browser area holds the embedded browser view; the sheet is the service
// sheet, whose install panel holds the installer. The move's outcome text
// (Skorupa::komunikat) shows in an alert.
#include "CienkiPasek.h"
#include "SerwisArkusz.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <memory>

class Anulowanie;
class DoKliknieciaStan;
class Model;
class PrzegladajWidok;
class PrzerwaniePetli;
class QVBoxLayout;
class Skorupa;
class Stan;
class Widok;

class PowlokaWidok : public QWidget {
    Q_OBJECT
public:
    static constexpr int minSzerokosc = 980;
    static constexpr int minWysokosc = 640;

    // The to-click state the badge loop measures with (null: the shared one).
    PowlokaWidok(Model& model, Skorupa& skorupa, QWidget* rodzic = nullptr, DoKliknieciaStan* doKlikniecia = nullptr);
    // Ends the window's loops: a pause in progress ends at once.
    ~PowlokaWidok() override;

    Model& model() const { return model_; }
    Skorupa& skorupa() const { return skorupa_; }

    // What is shown now (null when absent).
    QWidget* gornyPasek() const { return gorny_; }
    CienkiPasek* pasekAktualizacji() const { return pasekAktualizacji_; }
    CienkiPasek* pasekPrzeniesienia() const { return pasekPrzeniesienia_; }
    PrzegladajWidok* przegladaj() const { return przegladaj_; }
    // The installer, while the sheet shows it.
    Widok* instalator() const;
    SerwisArkusz* arkusz() const { return arkusz_; }
    QMessageBox* alert() const { return alert_; }

    // Moves the application into Applications and restarts it from there;
    // the origin in Downloads goes to the Trash. A failure's text goes into
    // the shell state's komunikat.
    void przenies();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void odswiezPaski();
    void odswiezArkusz();
    void pokazKomunikat();
    void ustawAkcent();

    Model& model_;
    Skorupa& skorupa_;
    QVBoxLayout* uklad_;
    QWidget* gorny_;
    QPointer<CienkiPasek> pasekAktualizacji_;
    QPointer<CienkiPasek> pasekPrzeniesienia_;
    PrzegladajWidok* przegladaj_;
    QPointer<SerwisArkusz> arkusz_;
    QPointer<QMessageBox> alert_;

    std::shared_ptr<Anulowanie> koniecAktualizacji_;
    std::shared_ptr<Anulowanie> koniecListy_;
    std::shared_ptr<PrzerwaniePetli> koniecKlikniec_;
};
